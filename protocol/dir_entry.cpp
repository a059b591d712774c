/*
 * Converts a directory entry to and from its fixed-size record. Name, extension and attribute sit
 * at fixed offsets, while size and time pass through the wire writer and reader, so encoder and
 * decoder must handle those two in the same order.
 */
#include "protocol/dir_entry.h"

#include <algorithm>
#include <cstring>

#include "protocol/wire.h"

namespace proto {
namespace {

// Each width is the distance to the next field's offset, which holds only while name, extension
// and attribute follow one another.
constexpr std::size_t kNameField = LINK_RT_DIRENTRY_EXTENSION - LINK_RT_DIRENTRY_NAME;
constexpr std::size_t kExtensionField = LINK_RT_DIRENTRY_ATTRIBUTE - LINK_RT_DIRENTRY_EXTENSION;

// A name that fills its field has no zero byte, so the search stops at the field's end.
std::string Field(const std::uint8_t* at, std::size_t size) {
    const auto* end = std::find(at, at + size, 0);
    return std::string(at, end);
}

}  // namespace

DirEntry DirEntry::Named(std::string_view name_83, std::uint8_t attribute, std::uint64_t size,
                         DateTime modified) {
    // Splits at the first point: "TEST.DAT" gives "TEST" and "DAT", "DATA" gives an empty
    // extension.
    const auto point = name_83.find('.');
    const std::string_view extension =
        point == std::string_view::npos ? std::string_view() : name_83.substr(point + 1);
    return {std::string(name_83.substr(0, point)), std::string(extension), attribute, size,
            modified};
}

DirEntryBytes EncodeDirEntry(const DirEntry& entry) {
    // Starts zeroed, so a short name is already ended by a zero byte and bytes not written below
    // are 0.
    DirEntryBytes record{};
    std::memcpy(record.data() + LINK_RT_DIRENTRY_NAME, entry.name.data(),
                std::min(entry.name.size(), kNameField));
    std::memcpy(record.data() + LINK_RT_DIRENTRY_EXTENSION, entry.extension.data(),
                std::min(entry.extension.size(), kExtensionField));
    record[LINK_RT_DIRENTRY_ATTRIBUTE] = entry.attribute;
    std::vector<std::uint8_t> tail;
    ByteWriter w(tail);
    w.U64(entry.size);
    WriteField(w, entry.modified);
    // The copy has no bound of its own: size and time together must fit between this offset and
    // the record's end.
    std::copy(tail.begin(), tail.end(), record.begin() + LINK_RT_DIRENTRY_LENGTH);
    return record;
}

DirEntry DecodeDirEntry(std::span<const std::uint8_t, kDirEntrySize> record) {
    ByteReader r(record.subspan<LINK_RT_DIRENTRY_LENGTH>());
    DirEntry entry;
    entry.name = Field(record.data() + LINK_RT_DIRENTRY_NAME, kNameField);
    entry.extension = Field(record.data() + LINK_RT_DIRENTRY_EXTENSION, kExtensionField);
    entry.attribute = record[LINK_RT_DIRENTRY_ATTRIBUTE];
    entry.size = r.U64();
    ReadField(r, entry.modified);
    return entry;
}

}  // namespace proto
