// The source of a copy read on Windows: MSVCRT's stat, which std::filesystem asks, stops at
// MAX_PATH; a handle opened through the extended form tells the same at any length.
#include "hostfs/source_file.h"

#include <windows.h>

#include "hostfs/win_file_time.h"
#include "hostfs/win_long_path.h"

namespace hostfs {

std::optional<SourceFacts> RegularFileAt(const std::filesystem::path& path) {
    // No access asked: only what the file is. Backup semantics opens a folder too, to refuse it.
    HANDLE handle = ::CreateFileW(win::ExtendedPath(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) &&
                       ::GetFileType(handle) == FILE_TYPE_DISK &&
                       !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    return SourceFacts{std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow,
                       win::FromFileTime(info.ftLastWriteTime)};
}

void OpenToRead(std::ifstream& in, const std::filesystem::path& path) {
    in.open(std::filesystem::path(win::ExtendedPath(path)), std::ios::binary);
}

}  // namespace hostfs
