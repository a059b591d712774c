// A listing on the wire: one DirEntry record per entry, laid out at the LINK_RT_DIRENTRY_
// offsets of link_rt.h. Both ends and every test that makes or reads a listing use this.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link_rt/link_rt.h"
#include "protocol/messages.h"

namespace proto {

static_assert(kDirEntrySize == LINK_RT_DIRENTRY_SIZE);

struct DirEntry {
    std::string name;       // the field holds 8 bytes; longer is cut
    std::string extension;  // the field holds 3 bytes; longer is cut
    std::uint8_t attribute = LINK_RT_ATTRIBUTE_FILE;
    std::uint64_t size = 0;
    DateTime modified;
    bool operator==(const DirEntry&) const = default;

    // The record of an 8.3 name such as "TEST.DAT" or "DATA".
    static DirEntry Named(std::string_view name_83, std::uint8_t attribute, std::uint64_t size = 0,
                          DateTime modified = {});
};

using DirEntryBytes = std::array<std::uint8_t, kDirEntrySize>;

DirEntryBytes EncodeDirEntry(const DirEntry& entry);
// Name and extension end at their first zero byte or the end of their field.
DirEntry DecodeDirEntry(std::span<const std::uint8_t, kDirEntrySize> record);

}  // namespace proto
