// The PC's drive "C:\" is a host folder: the setting CADDIS_DRIVE_C names it, else the user's
// home folder. Texts of the form "C:\FOLDER\FILE" map to paths under it; a text that could
// reach anything outside it maps to nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pcdrive {

// The host folder that stands for "C:\".
std::filesystem::path DriveRoot();

// True when name can be one component of a PC path: not empty, not "." or "..", and without
// control characters, separators or the characters Windows forbids in names (<>:"|?*).
bool IsValidComponent(std::string_view name);

// Maps "C:\A\B" (drive letter in either case, "\" between components) to DriveRoot()/A/B.
// "C:\" maps to the root itself and one trailing "\" is allowed ("C:\A\" is the folder A).
// Anything else (another drive, "/" separators, empty, "." or ".." components, a component
// that IsValidComponent refuses) gives nothing.
std::optional<std::filesystem::path> MapPcPath(std::string_view text);

}  // namespace pcdrive
