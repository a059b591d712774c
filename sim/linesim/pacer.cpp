#include "sim/linesim/pacer.h"

#include <algorithm>

namespace linesim {

namespace {
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
// A byte at 1 baud lasts 10 s; at `baud` it lasts this many nanoseconds divided by `baud`.
constexpr std::uint64_t kNanosPerByteBaud = kBitsPerByte * kNanosPerSecond;
}  // namespace

void Pacer::Queue(Clock::time_point now, std::size_t n) {
    if (n == 0) return;
    // A line that has sent everything and fallen silent starts a new busy period: the deadline
    // schedule only carries over while bytes follow one another.
    if (done_ == queued_ && now >= EndOf(done_)) {
        start_ = now;
        queued_ = done_ = 0;
    }
    queued_ += n;
}

std::size_t Pacer::Take(Clock::time_point now) {
    std::uint64_t through = queued_;
    if (baud_ != 0 && now < EndOf(queued_)) {
        through = std::min<std::uint64_t>(queued_, now <= start_ ? 0 : BytesIn(now - start_));
    }
    const std::uint64_t n = through - done_;
    done_ = through;
    return static_cast<std::size_t>(n);
}

Clock::time_point Pacer::NextDue() const {
    if (done_ == queued_) return Clock::time_point::max();
    return EndOf(done_ + 1);
}

Clock::time_point Pacer::EndOf(std::uint64_t k) const {
    if (baud_ == 0) return start_;
    // k * 10e9 / baud without overflow: whole multiples of baud first, then the remainder.
    const std::uint64_t whole = (k / baud_) * kNanosPerByteBaud;
    const std::uint64_t rest = ((k % baud_) * kNanosPerByteBaud + baud_ - 1) / baud_;
    return start_ +
           std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(whole + rest));
}

std::uint64_t Pacer::BytesIn(Clock::duration elapsed) const {
    const auto ns = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    return (ns / kNanosPerByteBaud) * baud_ + (ns % kNanosPerByteBaud) * baud_ / kNanosPerByteBaud;
}

}  // namespace linesim
