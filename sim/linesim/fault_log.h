// The record of what the line did, in a compact text form, one event a line:
//   A>B flip @1234 ^10        byte 1234 of the A-to-B stream arrived XORed with 0x10 (on the
//                             UART model: its character's bits 0x10 flipped, bit 0 the start bit)
//   B>A drop @77-79           bytes 77 to 79 (inclusive) were lost to random drops
//   A>B cut @4000-4575        bytes lost while the line was cut
// Offsets count every byte that entered the wire in that direction, lost ones included. Runs of
// consecutive lost bytes are written as one range.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "sim/linesim/faults.h"

namespace linesim {

struct Totals {
    std::uint64_t carried = 0;        // bytes that crossed the wire
    std::uint64_t delivered = 0;      // bytes written to the far end
    std::uint64_t flipped_bytes = 0;  // delivered with at least one bit flipped
    std::uint64_t flipped_bits = 0;
    std::uint64_t dropped = 0;  // lost to random drops
    std::uint64_t cut = 0;      // lost while the line was cut
    // The UART error model's reading (always 0 on the data-bits model): characters whose stop bit
    // was read as 0 (delivered as NUL), and characters begun on a bit that was no start bit.
    std::uint64_t framing_errors = 0;
    std::uint64_t false_starts = 0;
};

// "A>B carried 10 delivered 9 flipped 1 bytes 2 bits dropped 1 cut 0 framing 0 false-starts 0"
std::string FormatTotals(Direction d, const Totals& t);

enum class Loss { kDrop, kCut };

class FaultLog {
public:
    explicit FaultLog(std::ostream* out) : out_(out) {}  // out may be null: nothing is written
    ~FaultLog() { Flush(); }
    FaultLog(const FaultLog&) = delete;
    FaultLog& operator=(const FaultLog&) = delete;

    void Flip(Direction d, std::uint64_t offset, std::uint16_t mask);
    void Lost(Direction d, std::uint64_t offset, Loss why);
    void Note(const std::string& line);  // a line of its own, after any run still open
    void Flush();                        // writes the runs still open

private:
    struct Run {
        Loss why;
        std::uint64_t first;
        std::uint64_t last;
    };
    void FlushRun(Direction d);

    std::ostream* out_;
    std::optional<Run> runs_[2];
};

}  // namespace linesim
