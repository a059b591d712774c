// A UART's receiver on a line whose every bit may flip: the line's true error model.
//
// Principles of operation: a character is ten bits on the wire (8N1): a start bit (0), eight data
// bits, least significant first, and a stop bit (1); an idle line rests at 1. The receiver's clock
// keeps the transmitter's bit times exactly, so it reads whole bits and can only fall out of step
// by whole bits. Hunting, it takes the first bit it reads as 0 for a start bit; it then reads
// eight data bits and the stop bit and hunts again from the bit after the stop bit. A stop bit
// read as 0 is a framing error, delivered as NUL (what Linux's terminal layer hands a reader
// without PARMRK or IGNPAR). A start bit read as 1, or a 0 inside a character taken for a start
// bit, puts it out of step: it garbles, loses and sometimes adds characters until one of its hunts
// lands on a real start bit. On a line sending back to back that happens only where the bits
// happen to fall that way; an idle stretch of a character's time always brings it back.
#pragma once

#include <cstdint>
#include <optional>

namespace linesim {

inline constexpr unsigned kCharacterBits = 10;

// The ten bits of a character as sent, bit 0 first on the wire.
constexpr std::uint16_t CharacterBits(std::uint8_t byte) {
    return static_cast<std::uint16_t>((byte << 1) | (1u << (kCharacterBits - 1)));
}

class UartReceiver {
public:
    struct Counts {
        std::uint64_t delivered = 0;       // characters handed to the reader, NULs included
        std::uint64_t framing_errors = 0;  // of those, stop bit read as 0 (delivered as NUL)
        std::uint64_t false_starts = 0;    // characters begun on a bit that was no start bit
    };

    // One character crosses the wire with the bits set in `flips` inverted (bit 0 the start bit,
    // bits 1-8 the data, bit 9 the stop bit). Returns the character the receiver completes in
    // these ten bit times, if any: its characters are ten bits long, so at most one ends here.
    std::optional<std::uint8_t> Receive(std::uint8_t byte, std::uint16_t flips);

    // A character's time passes with the line at rest (1s): a character under way ends.
    std::optional<std::uint8_t> Rest();

    // Whether it waits for a start bit, as it does between characters when in step.
    bool hunting() const { return read_ == kHunting; }
    const Counts& counts() const { return counts_; }

private:
    static constexpr int kHunting = -1;

    // The next bit on the wire; `start` says whether the sender meant it as a start bit.
    std::optional<std::uint8_t> Bit(bool one, bool start);

    int read_ = kHunting;  // bits of the current character read so far, its start bit included
    std::uint8_t data_ = 0;
    Counts counts_;
};

}  // namespace linesim
