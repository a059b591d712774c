// Names are UTF-8 in hostfs's interface and UTF-16 in Win32's (Windows only).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostfs::win {

// Nothing when utf8 is not valid UTF-8: a name mended into another could reach another file.
std::optional<std::wstring> Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace hostfs::win
