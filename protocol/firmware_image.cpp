/*
 * Builds a staged firmware file and reads its header back, both keeping to one 32-byte layout.
 * Parsing looks at the header alone, so comparing length and CRC with the image is up to the
 * caller.
 */
#include "protocol/firmware_image.h"

#include "protocol/frame.h"
#include "protocol/wire.h"

#include <algorithm>
#include <cstring>

namespace proto {
namespace {
constexpr std::size_t kVersionField = 16;
}

std::vector<std::uint8_t> MakeFirmwareFile(std::string_view version,
                                           std::span<const std::uint8_t> image) {
    // The magic starts the vector rather than being appended: gcc 12 at -O3 takes an append to
    // an empty vector for an overflow (-Wstringop-overflow).
    std::vector<std::uint8_t> out{'C', 'D', 'F', 'W'};
    out.reserve(kFirmwareHeaderSize + image.size());
    ByteWriter w(out);
    w.U16(1);
    w.U16(0);
    std::uint8_t field[kVersionField] = {};
    // At most 15 characters are copied, so the last byte of the field stays zero and a longer
    // version is cut short.
    std::memcpy(field, version.data(), std::min(version.size(), kVersionField - 1));
    w.Bytes(field);
    w.U32(static_cast<std::uint32_t>(image.size()));
    w.U32(Crc32(image));
    w.Bytes(image);
    return out;
}

std::optional<FirmwareHeader> ParseFirmwareHeader(std::span<const std::uint8_t> header) {
    ByteReader r(header.first(std::min(header.size(), kFirmwareHeaderSize)));
    const auto magic = r.Bytes(4);
    const std::uint16_t version = r.U16();
    const std::uint16_t zero = r.U16();
    const auto text = r.Bytes(kVersionField);
    FirmwareHeader out;
    out.length = r.U32();
    out.crc = r.U32();
    // Finished() comes first because a short input may leave magic with fewer than the 4 bytes
    // memcmp reads.
    if (!r.Finished() || std::memcmp(magic.data(), "CDFW", 4) != 0 || version != 1 || zero != 0)
        return std::nullopt;
    const auto end = std::find(text.begin(), text.end(), 0);
    // A field without a zero byte, or with an empty text, is refused.
    if (end == text.end() || end == text.begin()) return std::nullopt;
    out.version.assign(text.begin(), end);
    return out;
}

}  // namespace proto
