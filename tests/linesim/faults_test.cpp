/*
 * Checks the simulated line's faults from the bottom up: the seeded stream of verdicts, the wire
 * that applies them to bytes, and the cut that takes the line down for a time. Fixed seeds make
 * the random cases repeat exactly, and time is passed in as a value, so nothing here sleeps.
 * Verdicts come in byte order, one for each byte, which lets a second stream with the same
 * settings and direction predict what a wire does.
 */
#include "sim/linesim/faults.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <cstdint>
#include <vector>

namespace linesim {
namespace {

// Builds a fresh stream for each call, so two draws both begin at offset 0 and can be compared
// byte for byte.
std::vector<Verdict> Draw(const FaultSettings& s, Direction d, std::size_t n) {
    FaultStream stream(s, d);
    std::vector<Verdict> out(n);
    for (auto& v : out) v = stream.Next();
    return out;
}

bool Same(const std::vector<Verdict>& a, const std::vector<Verdict>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].dropped != b[i].dropped || a[i].flip_mask != b[i].flip_mask) return false;
    }
    return a.size() == b.size();
}

TEST(FaultStream, ASeedGivesTheSameFaultsAtTheSameOffsets) {
    const FaultSettings s{42, 1e-3, 1e-3};
    const auto first = Draw(s, Direction::kAtoB, 100'000);
    EXPECT_TRUE(Same(first, Draw(s, Direction::kAtoB, 100'000)));
    EXPECT_FALSE(Same(first, Draw(FaultSettings{43, 1e-3, 1e-3}, Direction::kAtoB, 100'000)));
    // The two directions are independent streams.
    EXPECT_FALSE(Same(first, Draw(s, Direction::kBtoA, 100'000)));
}

TEST(FaultStream, RatesComeOutNearWhatWasAsked) {
    struct Case {
        double ber;
        double drop_rate;
        std::size_t bytes;
        // For example, 1e-3 over 1'000'000 bytes of 8 bits expects 8000 flips; 5% allows 400,
        // against a standard deviation of about 89. A rate of 0 leaves no margin at all: not one
        // fault may appear.
        double tolerance;  // relative; several standard deviations of the count
        ErrorModel model = ErrorModel::kDataBits;
    };
    const Case cases[] = {{1e-3, 0, 1'000'000, 0.05},
                          {1e-5, 0, 10'000'000, 0.15},
                          {0, 1e-2, 1'000'000, 0.05},
                          {1e-4, 1e-3, 2'000'000, 0.1},
                          {1e-3, 0, 1'000'000, 0.05, ErrorModel::kUart}};
    for (const Case& c : cases) {
        FaultStream stream(FaultSettings{7, c.ber, c.drop_rate, c.model}, Direction::kAtoB);
        std::uint64_t bits = 0;
        std::uint64_t drops = 0;
        for (std::size_t i = 0; i < c.bytes; ++i) {
            const Verdict v = stream.Next();
            // Flips count for dropped bytes too, because the expected number below is taken over
            // all bytes, dropped or not.
            bits += static_cast<std::uint64_t>(std::popcount(v.flip_mask));
            drops += v.dropped ? 1 : 0;
        }
        // A UART character has a start bit, eight data bits and a stop bit, and each of them can
        // be hit.
        const double bits_per_byte = c.model == ErrorModel::kUart ? 10 : 8;
        const double want_bits = c.ber * bits_per_byte * static_cast<double>(c.bytes);
        const double want_drops = c.drop_rate * static_cast<double>(c.bytes);
        EXPECT_NEAR(static_cast<double>(bits), want_bits, want_bits * c.tolerance)
            << "ber " << c.ber;
        EXPECT_NEAR(static_cast<double>(drops), want_drops, want_drops * c.tolerance)
            << "drop rate " << c.drop_rate;
    }
}

TEST(FaultStream, ExtremeRates) {
    FaultStream clean(FaultSettings{1, 0, 0}, Direction::kAtoB);
    FaultStream ruined(FaultSettings{1, 1, 1}, Direction::kBtoA);
    for (int i = 0; i < 1000; ++i) {
        const Verdict c = clean.Next();
        EXPECT_FALSE(c.dropped);
        EXPECT_EQ(c.flip_mask, 0);
        const Verdict r = ruined.Next();
        EXPECT_TRUE(r.dropped);
        // A drop does not clear the mask: the verdict holds both faults, drawn at the same offset.
        EXPECT_EQ(r.flip_mask, 0xff);
    }
    EXPECT_EQ(clean.offset(), 1000u);
    // The UART model reaches the start and stop bits too.
    FaultStream every_bit(FaultSettings{1, 1, 0, ErrorModel::kUart}, Direction::kAtoB);
    EXPECT_EQ(every_bit.Next().flip_mask, 0x3ff);
}

// The data-bits model flips the byte; the UART model hands its bits to a UART, so the same
// seed and rate give other bytes, framing errors and slips, and a slip ends once the line rests.
TEST(NoisyWire, EachModelReadsTheFaultsItsOwnWay) {
    const FaultSettings data{5, 1e-2, 0, ErrorModel::kDataBits};
    FaultSettings uart = data;
    uart.model = ErrorModel::kUart;
    NoisyWire by_data(data, Direction::kAtoB);
    NoisyWire by_uart(uart, Direction::kAtoB);
    // Predicts by_data's flips, so it must advance exactly once for each byte carried.
    FaultStream faults(data, Direction::kAtoB);
    std::size_t read_by_uart = 0;
    for (int i = 0; i < 10'000; ++i) {
        // The cast keeps the low eight bits (i = 37 gives 259, so 3); as 7 is odd, every byte
        // value occurs.
        const auto byte = static_cast<std::uint8_t>(i * 7);
        const auto d = by_data.Carry(byte, false);
        ASSERT_TRUE(d.read.has_value());
        EXPECT_EQ(*d.read, static_cast<std::uint8_t>(byte ^ faults.Next().flip_mask));
        read_by_uart += by_uart.Carry(byte, false).read.has_value();
    }
    // The UART may still be in the middle of a character when the bytes end. Rest lets it finish,
    // and what it yields must be added for the total to match delivered.
    read_by_uart += by_uart.Rest().has_value();
    EXPECT_EQ(by_data.Rest(), std::nullopt);
    EXPECT_EQ(by_data.counts().framing_errors + by_data.counts().false_starts, 0u);
    EXPECT_GT(by_uart.counts().framing_errors, 0u);
    EXPECT_GT(by_uart.counts().false_starts, 0u);
    EXPECT_EQ(by_uart.counts().delivered, read_by_uart);
    EXPECT_NE(read_by_uart, 10'000u) << "slips lose (or add) characters";
}

// A character lost to a cut or a drop leaves the line at rest for its time: a slip under way
// ends there, and the reading after it is in step.
TEST(NoisyWire, ALostCharacterIsTheLineAtRest) {
    // With both rates at 0, the only disturbance is the lost flag given with 'B'. The offset still
    // counts that byte, ending at 3.
    NoisyWire wire(FaultSettings{1, 0, 0, ErrorModel::kUart}, Direction::kAtoB);
    EXPECT_EQ(wire.Carry('A', false).read, std::optional<std::uint8_t>('A'));
    EXPECT_EQ(wire.Carry('B', true).read, std::nullopt);
    EXPECT_EQ(wire.Carry('C', false).read, std::optional<std::uint8_t>('C'));
    EXPECT_EQ(wire.offset(), 3u);
}

const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

TEST(Cut, StartsOnceTheBytesHaveCrossedAndEndsOnTime) {
    Cut cut(1000, std::chrono::milliseconds(300));
    EXPECT_EQ(cut.Update(999, t0), Cut::Change::kNone);
    EXPECT_FALSE(cut.active());
    EXPECT_EQ(cut.Update(1000, t0), Cut::Change::kStarted);
    EXPECT_TRUE(cut.active());
    // The end is reckoned from the time of the Update that started the cut, and that instant
    // already counts as over: 299 ms is still cut, 300 ms is not.
    EXPECT_EQ(cut.ends(), t0 + std::chrono::milliseconds(300));
    EXPECT_EQ(cut.Update(5000, t0 + std::chrono::milliseconds(299)), Cut::Change::kNone);
    EXPECT_EQ(cut.Update(5000, t0 + std::chrono::milliseconds(300)), Cut::Change::kEnded);
    EXPECT_FALSE(cut.active());
    // One cut only: the line stays up after it.
    EXPECT_EQ(cut.Update(100000, t0 + std::chrono::seconds(5)), Cut::Change::kNone);
    // Restore reports whether it ended a cut, so it is false once the line is already up.
    EXPECT_FALSE(cut.Restore());
}

TEST(Cut, ForGoodLastsUntilRestored) {
    // A length of 0 means no end, not an empty cut, and a threshold of 0 starts it at the first
    // Update, before any byte has crossed.
    Cut cut(0, std::chrono::milliseconds(0));
    EXPECT_EQ(cut.Update(0, t0), Cut::Change::kStarted);
    EXPECT_EQ(cut.ends(), Clock::time_point::max());
    EXPECT_EQ(cut.Update(1, t0 + std::chrono::hours(10)), Cut::Change::kNone);
    EXPECT_TRUE(cut.active());
    EXPECT_TRUE(cut.Restore());
    EXPECT_FALSE(cut.active());
}

TEST(Cut, DefaultNeverCuts) {
    // Unlike a threshold of 0, a default Cut has none that a count of 1'000'000 would reach.
    Cut cut;
    EXPECT_EQ(cut.Update(1'000'000, t0), Cut::Change::kNone);
    EXPECT_FALSE(cut.active());
}

}  // namespace
}  // namespace linesim
