#include "hostfs/win_long_path.h"

#include <windows.h>

#include <string_view>

namespace hostfs::win {
namespace {

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";
constexpr std::wstring_view kShare = L"\\\\";

// What GetFullPathNameW makes of path: absolute, "\" between components, "." and ".." gone.
std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()),
                                           full.data(), nullptr);
        if (n == 0) return path;  // left to the call that takes it to refuse
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);  // n counts the terminating zero when the buffer was too small
    }
}

}  // namespace

std::wstring ExtendedPath(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.starts_with(kExtended) || text.starts_with(kDevice)) return text;
    const std::wstring full = FullPath(text);
    if (full.starts_with(kShare)) return std::wstring(kExtended) + L"UNC\\" + full.substr(2);
    return std::wstring(kExtended) + full;
}

}  // namespace hostfs::win
