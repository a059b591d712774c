/*
 * Decodes UTF-8 strictly, one character at a time, and uses that to make text a terminal shows
 * without obeying it. The escaping loop asks the decoder what starts at each offset and moves on
 * by the length returned, or by one byte where that is 0, so it ends on any input.
 */
#include "cli/printable.h"

#include <cstdio>

namespace cli {

// The lead byte is read before any length check, so at must be below text.size().
Utf8Char DecodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead < 0x80) {
        return {1, lead};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07;
    } else {
        return {};
    }
    if (at + length > text.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return {};
        point = (point << 6) | (byte(at + k) & 0x3F);
    }
    // Two-byte forms need no check: leads C0 and C1 were refused above. E0 80 AF gives point 0x2F,
    // below 0x800, and is refused.
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    if (overlong || surrogate || point > 0x10FFFF) return {};
    return {length, point};
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](std::size_t from, std::size_t length) {
        for (std::size_t k = from; k < from + length; ++k) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[k]));
            out += hex;
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8(text, i);
        if (c.length == 0) {
            escape(i, 1);
            ++i;
            continue;
        }
        if (IsControl(c.point))
            escape(i, c.length);
        else
            out.append(text, i, c.length);
        i += c.length;
    }
    return out;
}

}  // namespace cli
