// The CRC-32 of a file's first bytes, as both ends compare them before continuing a part that
// a cut transfer left.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>

#include "hostfs/native_file.h"

namespace hostfs {

// The CRC-32 (zlib's) of the next bytes of in; nothing when it holds fewer.
std::optional<std::uint32_t> PrefixCrc(std::istream& in, std::uint64_t bytes);
// The same of file's first bytes, read where they are; a failure when it cannot read them all.
caddis::Result<std::uint32_t> PrefixCrc(native::File& file, std::uint64_t bytes);

}  // namespace hostfs
