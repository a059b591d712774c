/*
 * Maps a string id to its text by direct comparison, without a table.
 */
#include "res/string_table.h"

#include "res/resource.h"

namespace res {

std::optional<std::string> FindString(unsigned id) {
    if (id == IDS_ABOUTBOX) return "&About Caddis...";
    return std::nullopt;
}

}  // namespace res
