// The names our programs give files while they are written: ".NAME.<tag>-<pid>-<random>".
// The leading point hides them from listings, the tag says which program wrote them, the pid
// tells a live writer from one that was killed, and the random part makes the name
// impossible to plant in advance.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostfs/directory.h"

namespace hostfs {

// A fresh temporary name for a file that will be called final_name.
std::string TemporaryName(std::string_view final_name, std::string_view tag);

// The process id a temporary name of ours with this tag carries, or 0 when name is not one.
long TemporaryOwner(std::string_view name, std::string_view tag);

// Removes from dir the temporaries of ours with this tag whose writer has ended: only names
// of our form, only the entries themselves (a link goes, never what it points to), and
// never a directory. Returns how many went.
int RemoveLeftTemporaries(const Directory& dir, std::string_view tag);

// A file a cut transfer left to be continued, hidden as a temporary is, its name telling what
// it is part of: ".NAME.<tag>-part-<place>-<size>-<modified>": where its source is (a CRC-32
// of the source's path, 8 hex digits), the source's size in bytes and its time of change
// (YYYYMMDDhhmmss). What it holds is the source's first bytes.
struct PartOf {
    std::uint32_t place = 0;
    std::uint64_t size = 0;
    std::string modified;  // 14 digits
    bool operator==(const PartOf&) const = default;
};
std::string PartialName(std::string_view final_name, std::string_view tag, const PartOf& source);
// What a partial name of ours for final_name says; nothing when name is not one.
std::optional<PartOf> PartialOf(std::string_view name, std::string_view final_name,
                                std::string_view tag);
// The partial names in dir for final_name (from the source at place, when given).
std::vector<std::string> FindPartials(const Directory& dir, std::string_view final_name,
                                      std::string_view tag,
                                      std::optional<std::uint32_t> place = std::nullopt);
// What the partial file (a name PartialName gave) in dir holds: its size and the CRC-32 of all
// of it. Nothing when it is missing, is a link or not a regular file, or cannot be read.
struct Held {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};
std::optional<Held> ReadPartial(const Directory& dir, const std::string& partial);
// Removes every partial of ours for final_name: once the file is whole, no part of it is of use.
int RemovePartials(const Directory& dir, std::string_view final_name, std::string_view tag);
// Removes the partials of ours with this tag that nothing has touched for older_than.
int RemoveOldPartials(const Directory& dir, std::string_view tag, std::chrono::seconds older_than);

}  // namespace hostfs
