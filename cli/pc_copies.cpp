/*
 * Compares and stamps PC files by the device's listing. Both functions first turn the entry's
 * local time into a PC time, and return false when it does not convert.
 */
#include "cli/pc_copies.h"

#include "cli/file_time.h"
#include "cli/local_time.h"

namespace cli {

bool SameAsListed(const std::filesystem::path& local, const pdclink_entry& entry) {
    const auto facts = RegularFileFacts(local);
    const auto modified = ToTimeT(entry.modified);
    return facts && modified && facts->size == entry.size && facts->modified == *modified;
}

bool TakeListedTime(const std::filesystem::path& local, const pdclink_entry& entry) {
    const auto modified = ToTimeT(entry.modified);
    return modified && SetModified(local, *modified);
}

}  // namespace cli
