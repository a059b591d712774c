// The PC's drive "C:\" is a host folder: the setting CADDIS_DRIVE_C names it, else the user's
// home folder (on Windows, C:\ itself). Texts of the form "C:\FOLDER\FILE" map to paths under
// it; a text that could reach anything outside it maps to nothing.
//
// Links: the folder is the user's, so links the user made among its folders and files are
// followed for what the user selects, as long as they lead to something inside the folder; a
// link that leads out of it, or nowhere, is as if it were not there (the dialog's lists skip
// it and the library refuses it). A name that will be written is never followed: a link
// there is replaced, not written through.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hostfs/directory.h"

namespace pcdrive {

// The host folder that stands for "C:\".
std::filesystem::path DriveRoot();

// True for a character no PC name may hold: control characters, the separators "\" and "/",
// and the characters Windows forbids in names (<>:"|?*).
bool IsForbiddenInName(unsigned char c);

// True when name can be one component of a PC path: not empty, not "." or "..", and without
// a character IsForbiddenInName refuses.
bool IsValidComponent(std::string_view name);

// Maps "C:\A\B" (drive letter in either case, "\" between components) to DriveRoot()/A/B.
// "C:\" maps to the root itself and one trailing "\" is allowed ("C:\A\" is the folder A).
// Anything else (another drive, "/" separators, empty, "." or ".." components, a component
// that IsValidComponent refuses) gives nothing.
std::optional<std::filesystem::path> MapPcPath(std::string_view text);

// The path with the links of its existing part followed, when it lies inside DriveRoot();
// else nothing.
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& path);

// Where a file that a "C:\FOLDER\NAME" text names is to be written: the folder resolved as
// ResolveInside does, and the name in it, taken as it stands. Nothing when the text is not a
// file path (a trailing "\") or its folder is not inside.
struct FileTarget {
    std::filesystem::path folder;
    std::string name;
};
std::optional<FileTarget> PcFileTarget(std::string_view text);

// Opens a folder that ResolveInside gave, beneath the drive's folder and through no link, so
// that nothing swapped in since can lead the writing out. Nothing when it cannot be opened.
std::optional<hostfs::Directory> OpenFolder(const std::filesystem::path& resolved);

}  // namespace pcdrive
