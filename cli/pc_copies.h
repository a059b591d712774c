// A PC copy of a file the device lists: whether it is the same as the listing says (size and
// modification time, the device's local time), and giving a fresh copy the listed time, so that
// the next comparison holds. What sync and dock call "new or changed".
#pragma once

#include <filesystem>

#include "link_rt/pdclink.h"

namespace cli {

// A regular file (not through a link) of the listed size and time, to the second.
bool SameAsListed(const std::filesystem::path& local, const pdclink_entry& entry);

bool TakeListedTime(const std::filesystem::path& local, const pdclink_entry& entry);

}  // namespace cli
