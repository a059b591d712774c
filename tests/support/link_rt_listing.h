// A listing through the eighteen functions, as a caller of link_rt.h makes it: Req_DirDataLen,
// then Req_Dir into a buffer of that length, decoded record by record. Header only: the
// Windows tests use it with LINK_RT.dll too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link_rt/link_rt.h"
#include "protocol/dir_entry.h"

namespace caddis_test {

// An entry's "NAME.EXT" (or "NAME") and its attribute byte.
struct Listed {
    std::string name;
    int attribute;
};

// The entries of path in the library's order; the result of the calls in *result.
inline std::vector<Listed> List(const char* path, int* result) {
    int length = -1;
    *result = Req_DirDataLen(path, &length);
    if (*result != LINK_RT_OK || length <= 0) return {};
    std::vector<char> buffer(static_cast<std::size_t>(length));
    int count = -1;
    *result = Req_Dir(buffer.data(), &count);
    if (*result != LINK_RT_OK) return {};
    EXPECT_EQ(count * LINK_RT_DIRENTRY_SIZE, length);
    std::vector<Listed> entries;
    for (int i = 0; i < count; ++i) {
        const auto* record =
            reinterpret_cast<const std::uint8_t*>(buffer.data()) + i * LINK_RT_DIRENTRY_SIZE;
        const auto entry = proto::DecodeDirEntry(
            std::span<const std::uint8_t, proto::kDirEntrySize>(record, proto::kDirEntrySize));
        entries.push_back(
            {entry.extension.empty() ? entry.name : entry.name + "." + entry.extension,
             entry.attribute});
    }
    return entries;
}

// The names alone, in order.
inline std::vector<std::string> NamesOf(const std::vector<Listed>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

}  // namespace caddis_test
