#include "prefix_crc.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace hostfs {

std::optional<std::uint32_t> PrefixCrc(std::istream& in, std::uint64_t bytes) {
    std::vector<char> piece(256 * 1024);
    uLong crc = crc32(0, nullptr, 0);
    while (bytes > 0) {
        const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(bytes, piece.size()));
        in.read(piece.data(), n);
        if (in.gcount() != n) return std::nullopt;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(n));
        bytes -= static_cast<std::uint64_t>(n);
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace hostfs
