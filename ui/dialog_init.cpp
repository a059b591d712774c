/*
 * Decodes a template's initialisation data in one forward pass, reading each header field through
 * the little-endian helper. Entries decoded before the data breaks off are still returned, and
 * only a zero id marks the result complete.
 */
#include "ui/dialog_init.h"

#include <algorithm>

namespace ui {
namespace {

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    // Starts from the last byte, the most significant: 03 04 gives 0x04, then 0x0403.
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

ParsedInitData ParseInitData(std::span<const std::uint8_t> data) {
    ParsedInitData parsed{{}, false};
    std::size_t at = 0;
    while (at + 2 <= data.size()) {
        const auto id = static_cast<std::uint16_t>(LittleEndian(data.subspan(at, 2)));
        if (id == 0) {
            parsed.complete = true;
            return parsed;
        }
        if (at + 8 > data.size()) return parsed;
        const auto message = static_cast<std::uint16_t>(LittleEndian(data.subspan(at + 2, 2)));
        const std::uint32_t length = LittleEndian(data.subspan(at + 4, 4));
        at += 8;
        // Compared by subtraction because at + length could wrap for a huge length; at is within
        // the data here.
        if (length > data.size() - at) return parsed;
        const auto bytes = data.subspan(at, length);
        const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        // Control ids are 16-bit signed in the resource: 0xFFFF is -1.
        parsed.entries.push_back(
            {static_cast<std::int16_t>(id), message, std::string(bytes.begin(), end)});
        at += length;
    }
    return parsed;
}

}  // namespace ui
