// The line's clock for one direction: a byte takes 10 bit times on the wire (8N1: start, eight
// data bits, stop). Bytes are timed against a deadline schedule anchored where the line last went
// busy, so the rate stays exact over any stretch however late the caller looks at the clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace linesim {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint32_t kBitsPerByte = 10;

class Pacer {
public:
    // baud 0: an unpaced line, every queued byte is through at once.
    explicit Pacer(std::uint32_t baud) : baud_(baud) {}

    // n more bytes enter the wire at `now`; they follow the bytes still in flight.
    void Queue(Clock::time_point now, std::size_t n);

    // How many of the queued bytes have finished crossing the line by `now`. They leave the wire.
    std::size_t Take(Clock::time_point now);

    // When the next byte in flight is through; Clock::time_point::max() when none is in flight.
    Clock::time_point NextDue() const;

    std::size_t in_flight() const { return static_cast<std::size_t>(queued_ - done_); }

private:
    // End of the k-th byte of the busy period that began at start_ (rounded up to a nanosecond).
    Clock::time_point EndOf(std::uint64_t k) const;
    // Whole bytes the line carries in `elapsed`.
    std::uint64_t BytesIn(Clock::duration elapsed) const;

    std::uint32_t baud_;
    Clock::time_point start_{};
    std::uint64_t queued_ = 0;  // bytes queued since start_
    std::uint64_t done_ = 0;    // of those, bytes already taken
};

}  // namespace linesim
