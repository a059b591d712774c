// A directory's entries as the listing the PDC sends: one DirEntry record (protocol/dir_entry.h)
// per entry, in the drive's name order.
#pragma once

#include <cstdint>
#include <vector>

#include "pdc/drive.h"

namespace pdc {

std::vector<std::uint8_t> EncodeListing(const std::vector<Entry>& entries);

}  // namespace pdc
