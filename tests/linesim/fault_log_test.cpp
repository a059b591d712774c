/*
 * Compares the whole text of a fault log and of a totals line, so any change of wording or spacing
 * shows here. Lost bytes are gathered into runs for each direction separately.
 */
#include "sim/linesim/fault_log.h"

#include <gtest/gtest.h>

#include <sstream>

namespace linesim {
namespace {

TEST(FaultLog, WritesFlipsAndRunsOfLostBytesCompactly) {
    std::ostringstream out;
    {
        // The log is destroyed before the text is read, and by then the last run, @4002, must be
        // written though no event follows it.
        FaultLog log(&out);
        log.Flip(Direction::kAtoB, 12, 0x10);
        log.Lost(Direction::kBtoA, 77, Loss::kDrop);
        // A loss in the other direction does not split a run: 77, 78 and 79 still share one line.
        log.Lost(Direction::kAtoB, 4000, Loss::kCut);
        log.Lost(Direction::kBtoA, 78, Loss::kDrop);
        log.Lost(Direction::kBtoA, 79, Loss::kDrop);
        log.Lost(Direction::kAtoB, 4001, Loss::kCut);
        log.Lost(Direction::kBtoA, 90, Loss::kDrop);  // not adjacent: a run of its own
        log.Note("line back");
        log.Lost(Direction::kAtoB, 4002, Loss::kCut);  // after the note: a new run
    }
    EXPECT_EQ(out.str(),
              "A>B flip @12 ^10\n"
              "B>A drop @77-79\n"
              "A>B cut @4000-4001\n"
              "B>A drop @90\n"
              "line back\n"
              "A>B cut @4002\n");
}

TEST(FaultLog, TotalsReadAsOneLine) {
    Totals t;
    t.carried = 10;
    t.delivered = 8;
    t.flipped_bytes = 1;
    t.flipped_bits = 2;
    t.dropped = 1;
    t.cut = 1;
    t.framing_errors = 3;
    t.false_starts = 4;
    EXPECT_EQ(FormatTotals(Direction::kBtoA, t),
              "B>A carried 10 delivered 8 flipped 1 bytes 2 bits dropped 1 cut 1 framing 3 "
              "false-starts 4");
}

}  // namespace
}  // namespace linesim
