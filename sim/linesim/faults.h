// What the line does to the bytes that cross it: seeded bit errors and byte drops, and a cut.
// Each direction draws from its own generators, indexed by the byte's offset in that direction's
// stream, so a seed gives the same faults at the same offsets however the traffic is timed.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>

#include "sim/linesim/pacer.h"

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

struct FaultSettings {
    std::uint64_t seed = 1;
    double bit_error_rate = 0;  // each data bit flipped with this probability
    double drop_rate = 0;       // each byte lost with this probability
};

struct Verdict {
    bool dropped = false;
    std::uint8_t flip_mask = 0;  // XOR applied to the byte; 0 = arrives clean
};

// The faults of one direction, byte by byte.
class FaultStream {
public:
    FaultStream(const FaultSettings& settings, Direction d);

    // The fate of the byte at offset(), then moves on to the next one.
    Verdict Next();
    std::uint64_t offset() const { return offset_; }

private:
    RareEvents flips_;  // positions are bit indexes: byte * 8 + bit
    RareEvents drops_;  // positions are byte offsets
    std::uint64_t next_flip_;
    std::uint64_t next_drop_;
    std::uint64_t offset_ = 0;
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
