// Texts cross into the system as UTF-16: the toolkit's 8-bit texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ui::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace ui::win32
