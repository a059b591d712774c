#include "cli/pc_copies.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include "cli/local_time.h"

namespace cli {

bool SameAsListed(const std::filesystem::path& local, const pdclink_entry& entry) {
    struct stat facts {};
    if (::lstat(local.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
    const auto modified = ToTimeT(entry.modified);
    return modified && static_cast<std::uint64_t>(facts.st_size) == entry.size &&
           facts.st_mtim.tv_sec == *modified;
}

bool TakeListedTime(const std::filesystem::path& local, const pdclink_entry& entry) {
    const auto modified = ToTimeT(entry.modified);
    if (!modified) return false;
    const timespec times[2] = {{0, UTIME_OMIT}, {*modified, 0}};
    return ::utimensat(AT_FDCWD, local.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace cli
