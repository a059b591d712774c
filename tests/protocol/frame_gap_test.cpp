// A frame cut off in the middle: the decoder gives it up once the line has been quiet inside it
// for the gap limit, finds the good frames among its bytes, and decodes the next frame at once.
// A reader that was only late, or a line that merely pauses briefly, loses nothing.
#include "protocol/frame.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using proto::Millis;

constexpr Millis kLimit = 60;

Bytes Encoded(std::uint8_t type, std::uint32_t seq, std::size_t size) {
    proto::Frame f{type, 3, seq, Bytes(size)};
    for (std::size_t i = 0; i < size; ++i) f.payload[i] = static_cast<std::uint8_t>(i * 7 + seq);
    return proto::EncodeFrame(f);
}

Bytes Head(const Bytes& bytes, std::size_t count) { return {bytes.begin(), bytes.begin() + count}; }

struct CutCase {
    const char* name;
    std::size_t kept;  // bytes of the cut frame that came before the cut
};

class FrameGap : public ::testing::TestWithParam<CutCase> {};

TEST_P(FrameGap, ACutFrameIsGivenUpAfterTheQuietAndTheNextFrameDecodesAtOnce) {
    proto::FrameDecoder decoder(kLimit);
    std::vector<proto::Frame> out;
    const Bytes cut = Encoded(0x40, 1, 4096);
    decoder.Feed(Head(cut, GetParam().kept), out, 1000);
    ASSERT_TRUE(out.empty());
    ASSERT_EQ(decoder.GivesUpAt(), 1000 + kLimit);

    // Quiet, but not yet for long enough: the frame is still expected.
    decoder.LineQuiet(1000 + kLimit - 1, out);
    EXPECT_EQ(decoder.Buffered(), GetParam().kept);

    decoder.LineQuiet(1000 + kLimit, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(decoder.Buffered(), 0u);
    EXPECT_FALSE(decoder.GivesUpAt());
    EXPECT_EQ(decoder.AbandonedFrames(), 1u);

    const Bytes next = Encoded(0x01, 2, 4);
    decoder.Feed(next, out, 5000);
    ASSERT_EQ(out.size(), 1u) << "the frame after the cut was not decoded at once";
    EXPECT_EQ(out[0].seq, 2u);
}

INSTANTIATE_TEST_SUITE_P(Cuts, FrameGap,
                         ::testing::Values(CutCase{"SyncOnly", 1}, CutCase{"InTheHeader", 7},
                                           CutCase{"WholeHeader", proto::kHeaderSize},
                                           CutCase{"InThePayload", proto::kHeaderSize + 2000},
                                           CutCase{"InTheCheck", proto::kHeaderSize + 4096 + 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the decoder took for the rest of a cut frame before the quiet showed the cut: frames
// that came whole after it (as a host's repeated HELLOs) are found, from the byte after the
// cut frame's sync on; a frame begun among them and cut as well is given up too.
TEST(FrameGapTest, GoodFramesInsideWhatACutFrameSeemedToHoldAreFound) {
    proto::FrameDecoder decoder(kLimit);
    std::vector<proto::Frame> out;
    Bytes bytes = Head(Encoded(0x40, 1, 4096), 20);
    for (std::uint32_t seq = 10; seq < 13; ++seq) {
        const Bytes hello = Encoded(0x01, seq, 4);
        bytes.insert(bytes.end(), hello.begin(), hello.end());
    }
    const Bytes also_cut = Encoded(0x40, 2, 500);
    bytes.insert(bytes.end(), also_cut.begin(), also_cut.begin() + 100);
    decoder.Feed(bytes, out, 0);
    ASSERT_TRUE(out.empty());

    decoder.LineQuiet(kLimit, out);
    ASSERT_EQ(out.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(out[i].seq, 10 + i);
    EXPECT_EQ(decoder.Buffered(), 0u);
    EXPECT_EQ(decoder.AbandonedFrames(), 2u);
}

// Bytes that waited while the receiver was busy come late, never early: however long since the
// last read, a frame that the next read completes is a frame. Only a read that finds nothing
// proves the line quiet.
TEST(FrameGapTest, ALateReaderOrAShortPauseLosesNothing) {
    proto::FrameDecoder decoder(kLimit);
    std::vector<proto::Frame> out;
    const Bytes frame = Encoded(0x40, 1, 4096);
    decoder.Feed(Head(frame, 1000), out, 0);
    decoder.LineQuiet(kLimit - 1, out);  // a pause shorter than the limit
    decoder.Feed({frame.data() + 1000, 1000}, out, kLimit - 1);
    decoder.LineQuiet(2 * kLimit - 2, out);  // and another, from the last bytes on
    decoder.Feed({frame.data() + 2000, frame.size() - 2000}, out, 10000);  // read late
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].seq, 1u);
    EXPECT_EQ(decoder.AbandonedFrames(), 0u);
    EXPECT_EQ(decoder.DiscardedBytes(), 0u);
}

TEST(FrameGapTest, TheLimitHoldsAtEveryRateAndGrowsAsTheRateFalls) {
    // A few characters at the line rate on top of the slack for PCs, adapters and terminals.
    EXPECT_EQ(proto::FrameGapLimit(921600), proto::kFrameGapSlack + 1);
    EXPECT_EQ(proto::FrameGapLimit(115200), proto::kFrameGapSlack + 1);
    EXPECT_EQ(proto::FrameGapLimit(9600), proto::kFrameGapSlack + 5);
    EXPECT_EQ(proto::FrameGapLimit(110), proto::kFrameGapSlack + 437);
    EXPECT_EQ(proto::kAnyRateFrameGapLimit, proto::FrameGapLimit(110));
    // Longer than four of the longest characters at each rate.
    for (const unsigned baud : {110u, 300u, 2400u, 9600u, 115200u, 921600u})
        EXPECT_GE(proto::FrameGapLimit(baud) * baud, Millis{4} * 12 * 1000) << baud;
}

}  // namespace
