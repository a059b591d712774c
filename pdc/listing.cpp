/*
 * Joins the encoded records of a directory into one buffer, in the order the entries come in. A
 * directory's size goes out as 0 whatever its entry holds, and no entries give an empty buffer.
 */
#include "pdc/listing.h"

#include "pdc/date_time.h"
#include "protocol/dir_entry.h"

namespace pdc {

std::vector<std::uint8_t> EncodeListing(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> out;
    out.reserve(entries.size() * proto::kDirEntrySize);
    for (const auto& entry : entries) {
        const auto record = proto::EncodeDirEntry(proto::DirEntry::Named(
            entry.name, entry.directory ? LINK_RT_ATTRIBUTE_DIRECTORY : LINK_RT_ATTRIBUTE_FILE,
            entry.directory ? 0 : entry.size, ToDateTime(entry.modified)));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

}  // namespace pdc
