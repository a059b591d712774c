/*
 * Checks a firmware image read from a stream, and builds one in memory. The check reads the fixed
 * header first, then runs the payload through the CRC in chunks, so a large image is never held
 * whole. Both directions use the same field order and offsets, so a change of layout has to be
 * made in both.
 */
#include "firmware.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <zlib.h>

namespace pdc {
namespace {

constexpr std::string_view kMagic = "PDCFIRM1";
constexpr std::size_t kVersionBytes = 16;
constexpr std::size_t kHeaderBytes = 32;

std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Passing an earlier result as crc continues that checksum, which lets a payload be summed piece
// by piece.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    return static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(size)));
}

}  // namespace

std::optional<std::string> CheckFirmwareImage(std::istream& image, std::uint64_t size) {
    std::array<std::uint8_t, kHeaderBytes> header{};
    if (size < kHeaderBytes ||
        !image.read(reinterpret_cast<char*>(header.data()), header.size()))
        return std::nullopt;
    if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0) return std::nullopt;
    const auto* version_bytes = header.data() + kMagic.size();
    // The length runs to the first zero, or is 16 when there is none: a version that fills its
    // field needs no terminator.
    const std::size_t version_length = static_cast<std::size_t>(
        std::find(version_bytes, version_bytes + kVersionBytes, 0) - version_bytes);
    if (version_length == 0) return std::nullopt;
    // After the first zero only zeros may follow, so "1.2" and 13 zeros pass, while text behind a
    // gap is refused.
    for (std::size_t i = 0; i < kVersionBytes; ++i) {
        const std::uint8_t c = version_bytes[i];
        if (i < version_length ? (c < 0x20 || c > 0x7e) : c != 0) return std::nullopt;
    }
    const std::uint32_t length = ReadLe32(header.data() + 24);
    // The size was found to be at least 32 above, so the subtraction cannot wrap. A 132-byte image
    // must state a length of exactly 100; a cut image or trailing bytes fail here.
    if (length > kFirmwareMaxPayload || size - kHeaderBytes != length) return std::nullopt;
    std::uint32_t crc = Crc32(nullptr, 0);
    std::array<std::uint8_t, 64 * 1024> chunk{};
    // A payload of 150,000 bytes is read as 65,536, 65,536 and 18,928. An empty one skips the loop
    // and must carry the CRC of no data.
    for (std::uint64_t left = length; left > 0;) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        if (!image.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(take)))
            return std::nullopt;
        crc = Crc32(chunk.data(), take, crc);
        left -= take;
    }
    if (crc != ReadLe32(header.data() + 28)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(version_bytes), version_length);
}

std::vector<std::uint8_t> MakeFirmwareImage(std::string_view version,
                                            const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> image(kMagic.begin(), kMagic.end());
    // Writes exactly 16 bytes whatever the version's length, cutting a longer one, so the fields
    // behind it keep their offsets.
    for (std::size_t i = 0; i < kVersionBytes; ++i)
        image.push_back(i < version.size() ? static_cast<std::uint8_t>(version[i]) : 0);
    AppendLe32(image, static_cast<std::uint32_t>(payload.size()));
    AppendLe32(image, Crc32(payload.data(), payload.size(), Crc32(nullptr, 0)));
    image.insert(image.end(), payload.begin(), payload.end());
    return image;
}

}  // namespace pdc
