// Text for a terminal. What a device sends (names, serial numbers, the reasons that quote them)
// reaches standard output and error; a control byte in it would steer the terminal: clear the
// screen, retitle the window, move the cursor over lines already printed. Every line a person
// reads goes through Printable; --json escapes in its own way (json.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// One character of UTF-8 text: its length in bytes and code point; length 0 when no valid
// sequence starts there (a stray byte, a cut, overlong or surrogate sequence).
struct Utf8Char {
    std::size_t length = 0;
    char32_t point = 0;
};
Utf8Char DecodeUtf8(std::string_view text, std::size_t at);

// C0 and C1 controls and DEL: the characters a terminal takes as commands.
constexpr bool IsControl(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// The text with each byte below 0x20, 0x7F, each C1 control (U+0080 to U+009F) and each byte
// outside valid UTF-8 written as \xHH, as ls -b would show it; everything else, valid UTF-8
// beyond ASCII included, as it is.
std::string Printable(std::string_view text);

}  // namespace cli
