// The RS-232 baud codes of TX_OpenPort: every code names a rate the POSIX terminal interface
// supports. Code 13 is 115200.
#pragma once

#include <iterator>
#include <optional>

namespace proto {

inline constexpr unsigned kBaudRates[] = {110,   150,    200,    300,    600,   1200,
                                          1800,  2400,   4800,   9600,   19200, 38400,
                                          57600, 115200, 230400, 460800, 921600};

// The rate for a code, or nothing for a code outside the table.
constexpr std::optional<unsigned> BaudForCode(int code) {
    if (code < 0 || code >= static_cast<int>(std::size(kBaudRates))) return std::nullopt;
    return kBaudRates[code];
}

}  // namespace proto
