/*
 * Passes characters bit by bit through a receiver whose state lasts between calls, so one flipped
 * bit can shift where later characters begin and end.
 */
#include "sim/linesim/uart_receiver.h"

namespace linesim {

std::optional<std::uint8_t> UartReceiver::Receive(std::uint8_t byte, std::uint16_t flips) {
    if (flips == 0 && hunting()) {  // the common case, in step on a clean character
        ++counts_.delivered;
        return byte;
    }
    const std::uint16_t bits = CharacterBits(byte) ^ flips;
    std::optional<std::uint8_t> done;
    for (unsigned i = 0; i < kCharacterBits; ++i) {
        if (auto c = Bit(((bits >> i) & 1u) != 0, i == 0)) done = c;
    }
    return done;
}

// A character under way lacks at most nine bits, so ten 1s complete it, and the 1s left over start
// no new one.
std::optional<std::uint8_t> UartReceiver::Rest() {
    std::optional<std::uint8_t> done;
    for (unsigned i = 0; i < kCharacterBits; ++i) {
        if (auto c = Bit(true, false)) done = c;
    }
    return done;
}

std::optional<std::uint8_t> UartReceiver::Bit(bool one, bool start) {
    if (read_ == kHunting) {
        if (!one) {
            read_ = 1;
            data_ = 0;
            if (!start) ++counts_.false_starts;
        }
        return std::nullopt;
    }
    if (read_ <= 8) {
        // read_ counts the start bit too: at 1 this is data bit 0, at 8 data bit 7.
        if (one) data_ = static_cast<std::uint8_t>(data_ | (1u << (read_ - 1)));
        ++read_;
        return std::nullopt;
    }
    read_ = kHunting;  // this was the stop bit
    ++counts_.delivered;
    if (one) return data_;
    ++counts_.framing_errors;
    return std::uint8_t{0};
}

}  // namespace linesim
