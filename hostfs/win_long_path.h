// Win32's file calls take a path longer than MAX_PATH (260 characters) only in its extended
// form: "\\?\" before an absolute path, "\\?\UNC\server\share\..." for a share (Windows only).
#pragma once

#include <filesystem>
#include <string>

namespace hostfs::win {

// The extended form of path, made absolute (from the current folder) and normal first: that
// form is taken as it stands, with no "/", "." or ".." resolved. A path already in the
// extended or device form ("\\?\", "\\.\") is given back as it is.
std::wstring ExtendedPath(const std::filesystem::path& path);

}  // namespace hostfs::win
