// What the line does to the bytes that cross it: seeded bit errors and byte drops, and a cut.
// Each direction draws from its own generators, indexed by the byte's offset in that direction's
// stream, so a seed gives the same faults at the same offsets however the traffic is timed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

#include "sim/linesim/pacer.h"
#include "sim/linesim/uart_receiver.h"

namespace linesim {

enum class Direction { kAtoB = 0, kBtoA = 1 };

const char* DirectionName(Direction d);  // "A>B" or "B>A"

// Independent events of probability p along a sequence of positions; the gap to the next event
// is drawn from the geometric distribution, so a rare event costs nothing per position.
class RareEvents {
public:
    RareEvents(double p, std::seed_seq&& seed);

    // Position of the next event (positions count from 0); UINT64_MAX when p is 0.
    std::uint64_t Next();

private:
    std::uint64_t Gap();

    double p_;
    double log_q_;  // log(1 - p)
    std::mt19937_64 gen_;
    std::uint64_t next_;
};

// Which bits of a character noise reaches. kDataBits: only its eight data bits, each flip a
// substituted byte. kUart: all ten bits on the wire (start, data, stop), read by a UART's receiver
// (uart_receiver.h), so a flip may also be a framing error or put the receiver out of step.
enum class ErrorModel { kDataBits, kUart };

struct FaultSettings {
    std::uint64_t seed = 1;
    double bit_error_rate = 0;  // each bit the model exposes flipped with this probability
    double drop_rate = 0;       // each byte lost with this probability
    ErrorModel model = ErrorModel::kDataBits;
};

struct Verdict {
    bool dropped = false;
    // The bits flipped; 0 = arrives clean. kDataBits: XOR on the byte. kUart: over the character
    // as sent, bit 0 its start bit, bits 1-8 its data, bit 9 its stop bit.
    std::uint16_t flip_mask = 0;
};

// The faults of one direction, byte by byte.
class FaultStream {
public:
    FaultStream(const FaultSettings& settings, Direction d);

    // The fate of the byte at offset(), then moves on to the next one.
    Verdict Next();
    std::uint64_t offset() const { return offset_; }

private:
    unsigned bits_;     // a character's bits that noise reaches
    RareEvents flips_;  // positions are bit indexes: byte * bits_ + bit
    RareEvents drops_;  // positions are byte offsets
    std::uint64_t next_flip_;
    std::uint64_t next_drop_;
    std::uint64_t offset_ = 0;
};

// One direction's faults and what the far end reads through them, character by character.
class NoisyWire {
public:
    struct Carried {
        Verdict verdict;                 // the faults drawn for the byte
        std::optional<std::uint8_t> read;  // what the far end reads in its time, if anything
    };

    NoisyWire(const FaultSettings& settings, Direction d);

    // The byte at offset() comes off the wire; `cut` says the line was dead for it.
    Carried Carry(std::uint8_t byte, bool cut);
    // The wire falls idle: a character the far end's UART has under way ends.
    std::optional<std::uint8_t> Rest();

    std::uint64_t offset() const { return faults_.offset(); }
    ErrorModel model() const { return model_; }
    const UartReceiver::Counts& counts() const { return receiver_.counts(); }

private:
    ErrorModel model_;
    FaultStream faults_;
    UartReceiver receiver_;
};

// The line goes dead both ways once `after_bytes` bytes have crossed it in total, for `duration`
// or, when that is zero, until Restore().
class Cut {
public:
    enum class Change { kNone, kStarted, kEnded };

    Cut() = default;  // never cuts
    Cut(std::uint64_t after_bytes, std::chrono::milliseconds duration);

    // Brings the cut up to date with the bytes crossed so far and the clock.
    Change Update(std::uint64_t total_bytes, Clock::time_point now);
    // Ends a cut (the line comes back); returns whether one was active.
    bool Restore();

    bool active() const { return state_ == State::kActive; }
    // When an active timed cut ends; Clock::time_point::max() otherwise.
    Clock::time_point ends() const;
    std::uint64_t after_bytes() const { return after_; }
    std::chrono::milliseconds duration() const { return duration_; }

private:
    enum class State { kNever, kArmed, kActive, kOver };
    State state_ = State::kNever;
    std::uint64_t after_ = 0;
    std::chrono::milliseconds duration_{0};
    Clock::time_point started_{};
};

}  // namespace linesim
