/*
 * Converts names between UTF-8 and UTF-16, calling Win32 twice each way: once for the length, once
 * to fill a string of that size.
 */
#include "hostfs/win_text.h"

#include <windows.h>

namespace hostfs::win {

std::optional<std::wstring> Wide(std::string_view utf8) {
    // Win32 fails on a length of 0, so empty text is answered before it could pass for invalid.
    if (utf8.empty()) return std::wstring();
    const int in = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, wide.data(), n);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int in = static_cast<int>(wide.size());
    // With flags of 0 an unpaired surrogate becomes U+FFFD instead of failing the call.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), in, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), in, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace hostfs::win
