// The RS-232 baud codes of TX_OpenPort: every code names a rate the POSIX terminal interface
// supports. Code 13 is 115200.
#pragma once

#include <iterator>
#include <optional>

namespace proto {

inline constexpr unsigned kBaudRates[] = {110,   150,    200,    300,    600,   1200,
                                          1800,  2400,   4800,   9600,   19200, 38400,
                                          57600, 115200, 230400, 460800, 921600};

// The rate a link runs at unless told otherwise, and a USB link always (the cradle's port
// ignores it).
inline constexpr unsigned kDefaultBaud = 115200;
static_assert(kBaudRates[13] == kDefaultBaud);

// Whether rate is one of the table's.
constexpr bool IsBaudRate(unsigned rate) {
    for (const unsigned known : kBaudRates)
        if (known == rate) return true;
    return false;
}

// The rate for a code, or nothing for a code outside the table.
constexpr std::optional<unsigned> BaudForCode(int code) {
    if (code < 0 || code >= static_cast<int>(std::size(kBaudRates))) return std::nullopt;
    return kBaudRates[code];
}

}  // namespace proto
