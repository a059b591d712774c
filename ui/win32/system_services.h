// The system's own services behind the toolkit's stand-ins on Win32, declared without
// <windows.h> or ui/platform.h: the two name some functions alike (FindClose).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ui::win32 {

// A modal warning box with one OK button, captioned with the application's display name,
// owned by the main dialog (else the active window). Returns IDOK.
int ShowWarningBox(const std::string& text);

// Pauses the calling thread.
void Pause(unsigned milliseconds);

struct FolderEntry {
    std::uint32_t attributes;
    std::string name;  // UTF-8
};
// What FindFirstFileW and FindNextFileW yield for folder\*, in their order; nothing when the
// search cannot start.
std::optional<std::vector<FolderEntry>> ListFolder(const std::filesystem::path& folder);

}  // namespace ui::win32
