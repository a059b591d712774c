/*
 * Computes zlib's CRC-32 over a given number of leading bytes, from a stream or from an open file,
 * in pieces of at most 256 KiB so that memory use does not grow with the length. Both ways carry
 * the running value from piece to piece and give no value when the input ends early.
 */
#include "hostfs/prefix_crc.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace hostfs {

std::optional<std::uint32_t> PrefixCrc(std::istream& in, std::uint64_t bytes) {
    std::vector<char> piece(256 * 1024);
    uLong crc = crc32(0, nullptr, 0);
    while (bytes > 0) {
        const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(bytes, piece.size()));
        in.read(piece.data(), n);
        // A short read means that the stream ended or failed, and a CRC of fewer bytes would pass
        // for the one asked for.
        if (in.gcount() != n) return std::nullopt;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(n));
        bytes -= static_cast<std::uint64_t>(n);
    }
    return static_cast<std::uint32_t>(crc);
}

caddis::Result<std::uint32_t> PrefixCrc(native::File& file, std::uint64_t bytes) {
    std::vector<std::uint8_t> piece(256 * 1024);
    uLong crc = crc32(0, nullptr, 0);
    for (std::uint64_t at = 0; at < bytes;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes - at, piece.size()));
        const auto read = file.ReadAt(at, piece.data(), want);
        // ReadAt may give less than want, so at advances by what came, not by what was asked.
        if (!read) return read.Error();
        const std::size_t n = *read;
        if (n == 0) return caddis::Failure{EIO, "the file ends early"};
        crc = crc32(crc, piece.data(), static_cast<uInt>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace hostfs
