// The UART's reading of a line whose every bit may flip. The expected bytes are worked out by
// hand from the ten bits of each character as sent (bit 0 the start bit, then the data least
// significant first, then the stop bit); the comments show the working.
#include "sim/linesim/uart_receiver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace linesim {
namespace {

constexpr std::uint16_t kStart = 1u << 0;
constexpr std::uint16_t kStop = 1u << 9;
constexpr std::uint16_t DataBit(unsigned n) { return static_cast<std::uint16_t>(1u << (1 + n)); }

struct Sent {
    std::uint8_t byte;
    std::uint16_t flips = 0;
};

struct Case {
    std::string name;
    std::vector<Sent> sent;  // back to back, then the line rests
    std::vector<std::uint8_t> read;
    UartReceiver::Counts counts;
    bool in_step_before_rest;  // hunting at the end of the last character sent
};

std::vector<std::uint8_t> Read(UartReceiver& uart, const std::vector<Sent>& sent) {
    std::vector<std::uint8_t> read;
    for (const Sent& s : sent)
        if (auto c = uart.Receive(s.byte, s.flips)) read.push_back(*c);
    return read;
}

const Case kCases[] = {
    {"CleanStreamReadsAsSent",
     {{'C'}, {'A'}, {'D'}, {0x00}, {0xff}, {'S'}},
     {'C', 'A', 'D', 0x00, 0xff, 'S'},
     {6, 0, 0},
     true},
    // A data bit flipped: one substituted byte, in step.
    {"DataBitFlipSubstitutesOneByte", {{'A', DataBit(1)}, {'B'}}, {'C', 'B'}, {2, 0, 0}, true},
    // The stop bit read as 0: NUL at its place; the hunt starts on the next bit, B's start bit.
    {"StopBitFlipIsNulThenInStep", {{'A', kStop}, {'B'}, {'C'}}, {0x00, 'B', 'C'}, {3, 1, 0}, true},
    // 0xff with its start bit read as 1 is ten 1s, the line at rest: the character is lost and
    // B's start bit is the next 0.
    {"StartBitFlipOnOnesLosesTheCharacter", {{0xff, kStart}, {'B'}}, {'B'}, {1, 0, 0}, true},
    // A = 1 1 0 0 0 0 0 1 0 1 (start flipped): the hunt takes A's d1 (wire bit 2) for a start
    // bit; data = A's wire bits 3..9 then 0xff's start bit = 0 0 0 0 1 0 1 0 -> 0x50; stop =
    // 0xff's d0 = 1, good. 0xff's d1..stop are 1s, so the hunt waits through them and lands on
    // Z's real start bit: back in step, with 'P' for 'A' and 0xff lost.
    {"StartBitFlipSlipsThenFallsBackInStep",
     {{'A', kStart}, {0xff}, {'Z'}},
     {0x50, 'Z'},
     {2, 0, 1},
     true},
    // Same A, then B = 0 0 1 0 0 0 0 1 0 1: the character begun at A's wire bit 2 has 0x50 for
    // data but its stop is B's d0 = 0, a framing error: NUL. The hunt passes B's d1 (1), starts
    // at B's d2 (0): data = B's wire bits 4..9 then two bits of rest = 0 0 0 1 0 1 1 1 -> 0xe8,
    // stop read from the rest: 1. Only the idle line ends that character.
    {"StartBitFlipGarblesUntilTheLineRests",
     {{'A', kStart}, {'B'}},
     {0x00, 0xe8},
     {2, 1, 2},
     false},
    // U = 0x55 = 1 1 0 1 0 1 0 1 0 1 (start flipped): begun at wire bit 2, a character of U's
    // bits 3..9 and the next start bit reads 0x55 again, stop = next d0 = 1. Out of step by two
    // bits, it reads every following U right, yet is never back in step while they last; the rest
    // ends the last with 1s for its top bits: 0xd5.
    {"OutOfStepCanReadRightUntilTheEnd",
     {{0x55, kStart}, {0x55}, {0x55}, {0x55}},
     {0x55, 0x55, 0x55, 0xd5},
     {4, 0, 4},
     false},
};

class UartReading : public ::testing::TestWithParam<Case> {};

TEST_P(UartReading, ReadsWhatAUartReads) {
    const Case& c = GetParam();
    UartReceiver uart;
    std::vector<std::uint8_t> read = Read(uart, c.sent);
    EXPECT_EQ(uart.hunting(), c.in_step_before_rest);
    if (auto last = uart.Rest()) read.push_back(*last);
    EXPECT_EQ(uart.Rest(), std::nullopt) << "a second rest has nothing under way to end";

    EXPECT_EQ(read, c.read);
    EXPECT_EQ(uart.counts().delivered, read.size());
    EXPECT_EQ(uart.counts().framing_errors, c.counts.framing_errors);
    EXPECT_EQ(uart.counts().false_starts, c.counts.false_starts);
    EXPECT_TRUE(uart.hunting());
}

INSTANTIATE_TEST_SUITE_P(Cases, UartReading, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Every single flip of each of the ten bits of a character, read between clean neighbours that
// end in 1s (0xff) so that a slip always ends: the data bits substitute, the stop bit gives NUL,
// the start bit costs the character.
TEST(UartReceiver, EachSingleFlipOfACharacter) {
    for (unsigned bit = 0; bit < kCharacterBits; ++bit) {
        UartReceiver uart;
        const auto flips = static_cast<std::uint16_t>(1u << bit);
        std::vector<std::uint8_t> read = Read(uart, {{0xff}, {0x00, flips}, {0xff}, {'K'}});
        std::vector<std::uint8_t> want;
        if (bit == 0) {
            // 0x00 with its start flipped: 1 then eight 0s and the stop; begun at d0, the data
            // reads d1..d7 and the stop: 0x80; the stop is 0xff's start bit: NUL. The hunt then
            // waits through 0xff's 1s to K's start bit.
            want = {0xff, 0x00, 'K'};
        } else if (bit == kCharacterBits - 1) {
            want = {0xff, 0x00, 0xff, 'K'};
        } else {
            want = {0xff, static_cast<std::uint8_t>(1u << (bit - 1)), 0xff, 'K'};
        }
        EXPECT_EQ(read, want) << "bit " << bit;
        EXPECT_TRUE(uart.hunting()) << "bit " << bit;
    }
}

}  // namespace
}  // namespace linesim
