// A listing on the wire: 28-byte DirEntry records, one per entry, in the drive's name order.
//   0  8  name, upper case, zero-padded     11  1  attribute: 0x10 directory, 0x20 file
//   8  3  extension, zero-padded            12  8  size, u64 little-endian (0 for directories)
//  20  7  modification time (date-time)     27  1  0
#pragma once

#include <cstdint>
#include <vector>

#include "drive.h"

namespace pdc {

inline constexpr std::uint8_t kAttributeDirectory = 0x10;
inline constexpr std::uint8_t kAttributeFile = 0x20;

std::vector<std::uint8_t> EncodeListing(const std::vector<Entry>& entries);

}  // namespace pdc
