/*
 * Decides the fate of each byte on a noisy line and when the line goes dead. RareEvents jumps from
 * event to event, FaultStream turns two such sequences into one verdict per byte, and NoisyWire
 * applies the verdict to the byte or passes both to the UART receiver. The verdicts must be drawn
 * once per byte and in order, since the offset advances with each. Cut runs separately, moved on
 * by its caller's byte count and clock.
 */
#include "sim/linesim/faults.h"

#include <cmath>
#include <limits>

namespace linesim {

namespace {
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Separate, reproducible streams per (seed, direction, kind of fault).
std::seed_seq SeedFor(std::uint64_t seed, Direction d, std::uint32_t kind) {
    return std::seed_seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                         static_cast<std::uint32_t>(d), kind};
}
}  // namespace

const char* DirectionName(Direction d) { return d == Direction::kAtoB ? "A>B" : "B>A"; }

RareEvents::RareEvents(double p, std::seed_seq&& seed)
    : p_(p), log_q_(p > 0 && p < 1 ? std::log1p(-p) : 0), gen_(seed) {
    next_ = p_ <= 0 ? kNever : Gap();
}

std::uint64_t RareEvents::Next() {
    const std::uint64_t at = next_;
    if (at != kNever) {
        const std::uint64_t gap = Gap();
        // With an event at 10 and a gap of 4 the next is at 15. The comparison catches sums past
        // the 64-bit range, which become kNever.
        next_ = gap >= kNever - at - 1 ? kNever : at + 1 + gap;
    }
    return at;
}

std::uint64_t RareEvents::Gap() {
    if (p_ >= 1) return 0;
    // Inverse transform: u uniform in (0, 1], failures before the next event = floor(log u / log
    // q).
    const double u = static_cast<double>((gen_() >> 11) + 1) * 0x1.0p-53;
    // The 1 added above keeps u off zero, so its logarithm is finite. With p 0.5, u = 0.2 gives a
    // gap of floor(2.32) = 2.
    const double gap = std::floor(std::log(u) / log_q_);
    return gap >= 0x1.0p63 ? kNever : static_cast<std::uint64_t>(gap);
}

FaultStream::FaultStream(const FaultSettings& settings, Direction d)
    : bits_(settings.model == ErrorModel::kUart ? kCharacterBits : 8),
      flips_(settings.bit_error_rate, SeedFor(settings.seed, d, 1)),
      drops_(settings.drop_rate, SeedFor(settings.seed, d, 2)),
      next_flip_(flips_.Next()),
      next_drop_(drops_.Next()) {}

Verdict FaultStream::Next() {
    Verdict v;
    const std::uint64_t first_bit = offset_ * bits_;
    // On the UART model byte 3 covers bits 30 to 39, so a flip at 34 sets 0x10; several flips can
    // fall in one byte.
    while (next_flip_ != kNever && next_flip_ < first_bit + bits_) {
        v.flip_mask |= static_cast<std::uint16_t>(1u << (next_flip_ - first_bit));
        next_flip_ = flips_.Next();
    }
    if (next_drop_ == offset_) {
        v.dropped = true;
        next_drop_ = drops_.Next();
    }
    ++offset_;
    return v;
}

NoisyWire::NoisyWire(const FaultSettings& settings, Direction d)
    : model_(settings.model), faults_(settings, d) {}

NoisyWire::Carried NoisyWire::Carry(std::uint8_t byte, bool cut) {
    // Faults are drawn even for a byte lost to a cut, which keeps later faults at the same
    // offsets.
    Carried c{faults_.Next(), std::nullopt};
    const bool lost = cut || c.verdict.dropped;
    if (model_ == ErrorModel::kDataBits) {
        if (!lost) c.read = static_cast<std::uint8_t>(byte ^ c.verdict.flip_mask);
    } else {
        // A lost character leaves the line at rest for its time.
        c.read = lost ? receiver_.Rest() : receiver_.Receive(byte, c.verdict.flip_mask);
    }
    return c;
}

std::optional<std::uint8_t> NoisyWire::Rest() {
    if (model_ == ErrorModel::kDataBits || receiver_.hunting()) return std::nullopt;
    return receiver_.Rest();
}

Cut::Cut(std::uint64_t after_bytes, std::chrono::milliseconds duration)
    : state_(State::kArmed), after_(after_bytes), duration_(duration) {}

// Makes at most one step per call, so a cut is reported as started before it can end.
Cut::Change Cut::Update(std::uint64_t total_bytes, Clock::time_point now) {
    if (state_ == State::kArmed && total_bytes >= after_) {
        state_ = State::kActive;
        started_ = now;
        return Change::kStarted;
    }
    if (state_ == State::kActive && now >= ends()) {
        state_ = State::kOver;
        return Change::kEnded;
    }
    return Change::kNone;
}

bool Cut::Restore() {
    if (state_ != State::kActive) return false;
    state_ = State::kOver;
    return true;
}

Clock::time_point Cut::ends() const {
    if (state_ != State::kActive || duration_.count() == 0) return Clock::time_point::max();
    return started_ + duration_;
}

}  // namespace linesim
