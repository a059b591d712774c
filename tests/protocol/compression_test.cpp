// Compressed stream data from a peer that means harm or made a mistake: the stream fails
// cleanly and nothing grows beyond a frame. And compressed frames in any arrival order.
#include "protocol/compression.h"
#include "protocol/messages.h"
#include "protocol/stream.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>

#include "tests/support/corpus.h"

namespace {

using namespace proto;
using Bytes = std::vector<std::uint8_t>;

Bytes Zstd(const Bytes& data, int level = 3) {
    Bytes out(ZSTD_compressBound(data.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level));
    return out;
}

// A DATA_END_Z frame of stream tag 5 that states size and holds compressed.
Frame CompressedEnd(const Bytes& original, std::uint16_t size, const Bytes& compressed) {
    Frame frame{RequestCode(MessageType::kDataEndZ), 5, 0, {}};
    ByteWriter w(frame.payload);
    w.U32(Crc32(original));
    w.U16(size);
    w.Bytes(compressed);
    return frame;
}

TEST(CompressionTest, AFrameThatDoesNotComeOutAsItSaysFailsTheStream) {
    const Bytes zeros(4096, 0);
    const Bytes big(1 << 20, 0);
    const Bytes whole = Zstd(zeros);
    const Bytes beyond_long(kMaxLongChunk + 1, 0);
    struct Case {
        const char* what;
        Bytes original;
        std::uint16_t size;
        Bytes compressed;
        bool long_frames = false;
    } cases[] = {
        {"expands beyond the size it states", zeros, 100, Zstd(zeros)},
        {"a megabyte in a few bytes", big, 4096, Zstd(big)},
        {"a megabyte in a few bytes of a long frame", big, 16384, Zstd(big), true},
        {"states more than a frame carries", Bytes(5000, 0), 5000, Zstd(Bytes(5000, 0))},
        {"states more than a long frame carries", beyond_long, kMaxLongChunk + 1,
         Zstd(beyond_long), true},
        {"comes out shorter than it states", zeros, 4000, Zstd(Bytes(3000, 0))},
        {"not zstd at all", zeros, 4096, Bytes(40, 0x5A)},
        {"a zstd frame cut short", zeros, 4096, Bytes(whole.begin(), whole.end() - 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamReceiver receiver(5, 1 << 22, c.long_frames);
        ASSERT_TRUE(receiver.OnFrame(CompressedEnd(c.original, c.size, c.compressed)));
        EXPECT_TRUE(receiver.Failed());
        EXPECT_FALSE(receiver.TakeData().has_value());
    }
}

// On a link that agreed on long frames a compressed frame may stand for up to kMaxLongChunk bytes.
TEST(CompressionTest, ALongFrameExpandsOnlyWhereAgreed) {
    const Bytes zeros(kMaxLongChunk, 0);
    for (const bool long_frames : {true, false}) {
        StreamReceiver receiver(5, 1 << 22, long_frames);
        receiver.OnFrame(CompressedEnd(zeros, kMaxLongChunk, Zstd(zeros)));
        EXPECT_EQ(receiver.Received(), long_frames);
        EXPECT_EQ(receiver.Failed(), !long_frames);
    }
}

TEST(CompressionTest, HistoryBeyondTheAgreedWindowIsRefused) {
    // A frame made with a 1 MiB window: a decoder that took it would need that much memory.
    const Bytes text = caddis_test::MakeContent(caddis_test::Content::kText, 1 << 20);
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, 20);
    Bytes out(ZSTD_compressBound(text.size()));
    ZSTD_inBuffer in{text.data(), text.size(), 0};
    ZSTD_outBuffer to{out.data(), out.size(), 0};
    ZSTD_compressStream2(c, &to, &in, ZSTD_e_flush);
    ZSTD_freeCCtx(c);
    out.resize(std::min<std::size_t>(to.pos, 2000));
    Inflater inflater;
    EXPECT_FALSE(inflater.Expand(out, 4096).has_value());
}

TEST(CompressionTest, WhatDoesNotShrinkGoesAsItIs) {
    Deflater deflater;
    EXPECT_FALSE(deflater.Compress(caddis_test::MakeContent(caddis_test::Content::kRandom, 4096)));
    EXPECT_FALSE(deflater.Compress(Bytes{1, 2, 3}));
    const auto text = caddis_test::MakeContent(caddis_test::Content::kText, 4096);
    const auto packed = deflater.Compress(text);
    ASSERT_TRUE(packed);
    Inflater inflater;
    EXPECT_EQ(inflater.Expand(*packed, text.size()), text);
}

// Frames of a stream that mixes compressible and random data, taken in reverse order: each
// is held as it came and expanded once those before it are in. With long frames, data taken for
// a long frame that does not compress into a frame's size goes plain, the rest after it.
class CompressedStream : public ::testing::TestWithParam<bool> {};

TEST_P(CompressedStream, FramesArrivingInAnyOrderExpandInStreamOrder) {
    Bytes data = caddis_test::MakeContent(caddis_test::Content::kScanLog, 80000);
    const Bytes noise = caddis_test::MakeContent(caddis_test::Content::kRandom, 20000);
    data.insert(data.begin() + 60000, noise.begin(), noise.end());
    StreamConfig config;
    config.compress = true;
    config.long_frames = GetParam();
    StreamSender sender(9, data.size(), config);
    std::vector<Frame> frames;
    std::size_t offset = 0;
    while (auto n = sender.NextFrameBytes()) {
        frames.push_back(sender.SendNext({data.data() + offset, *n}, 0));
        offset += *n;
        Ack ack;
        ack.next = frames.back().seq + 1;
        sender.OnAck(ack, 0);
    }
    ASSERT_TRUE(sender.EndSent());
    const auto count = [&](bool compressed) {
        return std::count_if(frames.begin(), frames.end(),
                             [&](const Frame& f) { return IsCompressed(f.type) == compressed; });
    };
    EXPECT_GT(count(true), 1);
    EXPECT_GT(count(false), 1);

    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](const Frame& f) {
        return f.payload.size() <= 4 + 2 + kMaxChunk;
    }));
    StreamReceiver receiver(9, data.size(), GetParam());
    std::reverse(frames.begin(), frames.end());
    for (const auto& f : frames) receiver.OnFrame(f);
    Bytes received;
    while (auto chunk = receiver.TakeData())
        received.insert(received.end(), chunk->begin(), chunk->end());
    EXPECT_TRUE(receiver.Complete());
    EXPECT_EQ(received, data);
}

INSTANTIATE_TEST_SUITE_P(LongFramesOrNot, CompressedStream, ::testing::Bool());

}  // namespace
