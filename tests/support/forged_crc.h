// Other bytes with the same CRC-32, as anyone can make them: a CRC is no proof that two parts
// of files are the same. Four bytes chosen from the CRC table give any CRC wanted.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <span>

namespace caddis_test {

// Rewrites the last four bytes of bytes (at least four) so that the CRC-32 of all of them is
// crc; the bytes before stay as they are.
inline void ForceCrc32(std::span<std::uint8_t> bytes, std::uint32_t crc) {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    const std::size_t head = bytes.size() - 4;
    // The register before the four bytes and the one wanted after them (zlib inverts both).
    std::uint32_t state =
        ~static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(head)));
    std::uint32_t wanted = ~crc;
    // Each step's table entry is told by the top byte of the register after it: found
    // backwards from the end, then the bytes that pick those entries forwards.
    std::array<std::uint8_t, 4> picks{};
    for (int k = 3; k >= 0; --k) {
        std::uint32_t i = 0;
        while ((table[i] >> 24) != (wanted >> 24)) ++i;
        picks[k] = static_cast<std::uint8_t>(i);
        wanted = (wanted ^ table[i]) << 8;
    }
    for (int k = 0; k < 4; ++k) {
        bytes[head + k] = static_cast<std::uint8_t>((state ^ picks[k]) & 0xFF);
        state = (state >> 8) ^ table[picks[k]];
    }
}

}  // namespace caddis_test
