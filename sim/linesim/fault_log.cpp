/*
 * Turns line events into log text. Flips are written at once, while losses are gathered into one
 * open run per direction, which grows until a loss with another cause or a gap in the offsets
 * closes it. Note and Flush close both runs first, and the destructor flushes, so the stream
 * passed in must outlive the log.
 */
#include "sim/linesim/fault_log.h"

#include <cstdio>

namespace linesim {

std::string FormatTotals(Direction d, const Totals& t) {
    char text[256];
    std::snprintf(
        text, sizeof text,
        "%s carried %llu delivered %llu flipped %llu bytes %llu bits dropped %llu cut %llu "
        "framing %llu false-starts %llu",
        DirectionName(d), static_cast<unsigned long long>(t.carried),
        static_cast<unsigned long long>(t.delivered),
        static_cast<unsigned long long>(t.flipped_bytes),
        static_cast<unsigned long long>(t.flipped_bits), static_cast<unsigned long long>(t.dropped),
        static_cast<unsigned long long>(t.cut), static_cast<unsigned long long>(t.framing_errors),
        static_cast<unsigned long long>(t.false_starts));
    return text;
}

void FaultLog::Flip(Direction d, std::uint64_t offset, std::uint16_t mask) {
    if (!out_) return;
    char text[64];
    std::snprintf(text, sizeof text, "%s flip @%llu ^%02x\n", DirectionName(d),
                  static_cast<unsigned long long>(offset), mask);
    *out_ << text;
}

// Extends the open run or starts a new one: drops at 77, 78 and 79 become one range, and a cut at
// 80 closes it.
void FaultLog::Lost(Direction d, std::uint64_t offset, Loss why) {
    auto& run = runs_[static_cast<int>(d)];
    if (run && run->why == why && run->last + 1 == offset) {
        run->last = offset;
        return;
    }
    FlushRun(d);
    run = Run{why, offset, offset};
}

void FaultLog::Note(const std::string& line) {
    FlushRun(Direction::kAtoB);
    FlushRun(Direction::kBtoA);
    if (out_) *out_ << line << std::endl;
}

void FaultLog::Flush() {
    FlushRun(Direction::kAtoB);
    FlushRun(Direction::kBtoA);
    if (out_) out_->flush();
}

void FaultLog::FlushRun(Direction d) {
    auto& run = runs_[static_cast<int>(d)];
    if (!run) return;
    if (out_) {
        *out_ << DirectionName(d) << (run->why == Loss::kDrop ? " drop @" : " cut @") << run->first;
        if (run->last != run->first) *out_ << '-' << run->last;
        *out_ << '\n';
    }
    // The run is discarded even with a null stream, so the bookkeeping is the same with or without
    // output.
    run.reset();
}

}  // namespace linesim
