#include "protocol/line_timing.h"
#include "protocol/stream.h"

#include <gtest/gtest.h>

namespace {

using namespace proto;

TEST(LineTimingTest, BytesTakeTenBitTimesAndMoreWithParityOrTwoStopBits) {
    EXPECT_EQ(LineTiming(9600).Time(960), 1000);
    EXPECT_EQ(LineTiming(9600).Time(1), 2);  // rounded up: a byte is never free
    EXPECT_EQ(LineTiming(110).Time(11), 1000);
    EXPECT_EQ(LineTiming(9600, BitsPerByte(2, 1)).Time(960), 1100);
    EXPECT_EQ(LineTiming(9600, BitsPerByte(0, 2)).Time(960), 1100);
    EXPECT_EQ(LineTiming(9600, BitsPerByte(1, 2)).Time(800), 1000);
    EXPECT_EQ(LineTiming(115200).BytesIn(1000), 11520u);
    EXPECT_EQ(LineTiming(115200).BytesIn(-5), 0u);
}

// A frame keeps a slow line no longer than a few seconds and a stream starts with frames of at
// most a second; a fast line is bounded by the protocol's own sizes.
TEST(LineTimingTest, FrameSizesFollowTheRate) {
    struct Case {
        unsigned baud;
        std::size_t first, largest;
    };
    for (const auto& c : {Case{110, 32, 32}, Case{2400, 224, 928}, Case{9600, 928, 3808},
                          Case{115200, kMaxChunk, kMaxChunk}, Case{921600, kMaxChunk, kMaxChunk}}) {
        const LineTiming line(c.baud);
        EXPECT_EQ(line.FirstChunk(), c.first) << c.baud;
        EXPECT_EQ(line.LargestChunk(), c.largest) << c.baud;
        EXPECT_LE(line.Time(line.LargestChunk() + kFrameOverhead),
                  std::max<Millis>(kLongestFrameTime, line.Time(kSmallestChunk + kFrameOverhead)))
            << c.baud;
    }
}

TEST(LineTimingTest, AStreamOnASlowLineKeepsFewFramesInFlight) {
    const StreamConfig slow = StreamConfigFor(LineTiming(2400), kMaxChunk);
    EXPECT_EQ(slow.max_chunk, 928u);
    EXPECT_EQ(slow.min_chunk, 32u);
    EXPECT_EQ(slow.max_in_flight, 3 * (928 + kFrameOverhead));

    const StreamConfig fast = StreamConfigFor(LineTiming(115200), 1024);
    EXPECT_EQ(fast.max_chunk, 1024u);  // what the peer takes
    EXPECT_EQ(fast.min_chunk, kSmallestChunk);
    EXPECT_EQ(fast.max_in_flight, kMaxInFlight);
}

// A stream starts with what the last one ended with, never more than kFirstChunk: after a
// noisy stream the next does not start with frames the line cannot carry.
TEST(LineTimingTest, TheNextStreamStartsWhereTheLastEnded) {
    EXPECT_EQ(NextFirstChunk(kMaxChunk), kFirstChunk);
    EXPECT_EQ(NextFirstChunk(224), 224u);
    EXPECT_EQ(NextFirstChunk(0), kSmallestChunk);
    const std::vector<std::uint8_t> data(4096, 1);
    StreamSender sender(1, data.size(), StreamConfigFor(LineTiming(115200), kMaxChunk, 96));
    EXPECT_EQ(*sender.NextFrameBytes(), 96u);
}

// Retransmission waits for the line time of a frame and its acknowledgement, and for what the
// sender's port still holds: on a slow line nothing is sent twice only for being slow.
TEST(LineTimingTest, TheRetransmissionTimerWaitsForTheLine) {
    const std::vector<std::uint8_t> data(kMaxChunk, 7);
    for (const unsigned baud : {2400u, 115200u}) {
        const LineTiming line(baud);
        StreamSender sender(1, data.size() * 2, StreamConfigFor(line, kMaxChunk));
        sender.SendNext({data.data(), *sender.NextFrameBytes()}, 0);
        const Millis frame = line.Time(*sender.NextFrameBytes() + kFrameOverhead);
        EXPECT_GE(*sender.NextTimer(), kInitialRto + frame) << baud;
        EXPECT_EQ(*sender.NextTimer(4096), *sender.NextTimer() + line.Time(4096)) << baud;
        EXPECT_FALSE(sender.Resend(*sender.NextTimer(4096) - 1, 4096)) << baud;
        EXPECT_TRUE(sender.Resend(*sender.NextTimer(4096), 4096)) << baud;
    }
}

}  // namespace
