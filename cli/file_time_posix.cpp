// File times on POSIX: lstat and utimensat, neither through a link.
#include <fcntl.h>
#include <sys/stat.h>

#include "cli/file_time.h"

namespace cli {

std::optional<PcFileFacts> RegularFileFacts(const std::filesystem::path& file) {
    struct stat facts {};
    if (::lstat(file.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    return PcFileFacts{static_cast<std::uint64_t>(facts.st_size), facts.st_mtim.tv_sec};
}

bool SetModified(const std::filesystem::path& file, std::time_t modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
    return ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace cli
