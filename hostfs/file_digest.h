// The digest that checks a continued transfer whole: XXH3-128 (xxHash), 16 bytes in xxHash's
// canonical form (the high 64 bits first, each half big-endian). The CRC-32 that tells whether a
// part may be continued is easily matched by other bytes; a digest of 128 bits of the whole file
// is not, so a part that differs from its source anywhere shows once the file is complete.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>

#include "hostfs/native_file.h"

namespace hostfs {

using Digest = std::array<std::uint8_t, 16>;

Digest DigestOf(std::span<const std::uint8_t> bytes);
// The digest of the next bytes of in; nothing when it holds fewer.
std::optional<Digest> DigestOf(std::istream& in, std::uint64_t bytes);
// The same of file's first bytes, read where they are; a failure when it cannot read them all.
caddis::Result<Digest> DigestOf(native::File& file, std::uint64_t bytes);

}  // namespace hostfs
