/*
 * Packs each entry into one fixed-size record by writing its fields in wire order, so the order of
 * the writer calls is the record layout.
 */
#include "dir_entry.h"

#include <algorithm>

#include "date_time.h"
#include "messages.h"
#include "wire.h"

namespace pdc {

std::vector<std::uint8_t> EncodeListing(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> out;
    out.reserve(entries.size() * proto::kDirEntrySize);
    proto::ByteWriter w(out);
    for (const auto& entry : entries) {
        const auto point = entry.name.find('.');
        const std::string base = entry.name.substr(0, point);
        const std::string extension =
            point == std::string::npos ? std::string() : entry.name.substr(point + 1);
        // Starting from zeros pads short parts: "A.TXT" becomes A, seven zeros, then TXT. The
        // limits of 8 and 3 keep longer parts from running past their fields.
        std::uint8_t name[11] = {};
        std::copy_n(base.begin(), std::min<std::size_t>(base.size(), 8), name);
        std::copy_n(extension.begin(), std::min<std::size_t>(extension.size(), 3), name + 8);
        w.Bytes(name);
        w.U8(entry.directory ? kAttributeDirectory : kAttributeFile);
        w.U64(entry.directory ? 0 : entry.size);
        ToDateTime(entry.modified).Write(w);
        w.U8(0);
    }
    return out;
}

}  // namespace pdc
