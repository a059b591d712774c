// File times on Windows: FILETIMEs (100 ns since 1601) read from the attributes and set through
// a handle on the name itself, a reparse point (a link) not followed.
#include <windows.h>

#include "cli/file_time.h"

namespace cli {
namespace {

// From 1601-01-01 to 1970-01-01, in FILETIME's units.
constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;
constexpr std::uint64_t kPerSecond = 10000000ull;

std::uint64_t Join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

}  // namespace

std::optional<PcFileFacts> RegularFileFacts(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    const std::uint64_t since_1601 =
        Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    const auto seconds = static_cast<std::int64_t>(since_1601 / kPerSecond) -
                         static_cast<std::int64_t>(kUnixEpoch / kPerSecond);
    return PcFileFacts{Join(data.nFileSizeHigh, data.nFileSizeLow),
                       static_cast<std::time_t>(seconds)};
}

bool SetModified(const std::filesystem::path& file, std::time_t modified) {
    if (modified < 0) return false;
    const HANDLE handle = ::CreateFileW(
        file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const std::uint64_t since_1601 = static_cast<std::uint64_t>(modified) * kPerSecond + kUnixEpoch;
    FILETIME when{static_cast<DWORD>(since_1601), static_cast<DWORD>(since_1601 >> 32)};
    const bool set = ::SetFileTime(handle, nullptr, nullptr, &when) != 0;
    ::CloseHandle(handle);
    return set;
}

}  // namespace cli
