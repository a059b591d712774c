/*
 * Tests the wire format and the decoder's recovery from damage, using frames with computed
 * payloads, so a decoded frame can be compared whole with the one encoded. Encoded bytes are
 * joined into one line, spoiled where a test wants it, and fed to a decoder in pieces whose ends
 * need not match frame ends. Random input comes from fixed seeds, so a failure repeats.
 */
#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The payload depends on seq as well as position, so frames with nearby seq values differ in
// content too, not just in their headers.
proto::Frame MakeFrame(std::uint8_t type, std::uint32_t seq, std::size_t size) {
    proto::Frame f{type, 7, seq, Bytes(size)};
    for (std::size_t i = 0; i < size; ++i) f.payload[i] = static_cast<std::uint8_t>(i * 31 + seq);
    return f;
}

// Feeds one new decoder and never reports a quiet line, so frames must come out on the strength of
// the bytes alone. An unfinished frame at the end is dropped with the decoder.
std::vector<proto::Frame> DecodeAll(const Bytes& bytes, std::size_t piece = 1 << 20) {
    proto::FrameDecoder decoder;
    std::vector<proto::Frame> out;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        decoder.Feed({bytes.data() + at, std::min(piece, bytes.size() - at)}, out);
    return out;
}

TEST(FrameTest, Crc32IsZlibs) {
    // These nine digits are the customary check input for CRC-32.
    const std::string text = "123456789";
    EXPECT_EQ(proto::Crc32({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
              0xCBF43926u);
}

TEST(FrameTest, LayoutIsHeaderPayloadAndCheck) {
    const Bytes bytes = proto::EncodeFrame({0x42, 0x09, 0x01020304, {0xAA, 0xBB}});
    ASSERT_EQ(bytes.size(), proto::kFrameOverhead + 2);
    const Bytes header(bytes.begin(), bytes.begin() + 10);
    // Sync, type, tag, then seq and length with the low byte first: 0x01020304 goes out as 04 03
    // 02 01. The next two bytes hold only the low half of the CRC of these ten.
    EXPECT_EQ(header, (Bytes{0xCA, 0xDD, 0x42, 0x09, 0x04, 0x03, 0x02, 0x01, 0x02, 0x00}));
    const std::uint32_t header_crc = proto::Crc32(header);
    EXPECT_EQ(bytes[10], header_crc & 0xFF);
    EXPECT_EQ(bytes[11], (header_crc >> 8) & 0xFF);
    EXPECT_EQ(bytes[12], 0xAA);
    const std::uint32_t payload_crc = proto::Crc32(Bytes{0xAA, 0xBB});
    // The cast comes before the shift by 24 because a byte promotes to int, where a high bit would
    // land in the sign.
    EXPECT_EQ(
        bytes[14] | bytes[15] << 8 | bytes[16] << 16 | static_cast<std::uint32_t>(bytes[17]) << 24,
        payload_crc);
}

TEST(FrameTest, RoundTripsEverySizeWholeOrByteByByte) {
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{255}, proto::kMaxChunk, proto::kMaxPayload}) {
        const proto::Frame frame = MakeFrame(0x40, 99, size);
        const Bytes bytes = proto::EncodeFrame(frame);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, bytes.size()}) {
            const auto out = DecodeAll(bytes, piece);
            ASSERT_EQ(out.size(), 1u) << size << "/" << piece;
            EXPECT_EQ(out[0], frame);
        }
    }
}

TEST(FrameTest, RefusesToEncodeAnOversizedPayload) {
    EXPECT_THROW(proto::EncodeFrame(MakeFrame(1, 1, proto::kMaxPayload + 1)), std::length_error);
}

TEST(FrameTest, ResynchronisesAfterGarbageHoldingSyncBytes) {
    // The CA DD in the middle opens a false header that runs on into the good frame, and the last
    // CA stands right before the real sync. The decoder must drop just these seven bytes.
    Bytes line = {0x00, 0xCA, 0xCA, 0xDD, 0x01, 0xFF, 0xCA};
    const proto::Frame frame = MakeFrame(0x02, 5, 40);
    const Bytes good = proto::EncodeFrame(frame);
    line.insert(line.end(), good.begin(), good.end());
    proto::FrameDecoder decoder;
    std::vector<proto::Frame> out;
    decoder.Feed(line, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], frame);
    EXPECT_EQ(decoder.DiscardedBytes(), 7u);
    EXPECT_EQ(decoder.Buffered(), 0u);
}

// The damage done to the first of two frames; the second must always come through.
struct Damage {
    const char* name;
    // Edits the encoded bytes in place and may shorten them.
    void (*apply)(Bytes& first);
};

// A cut at half leaves 158 of 316 bytes under an intact header, so the decoder takes the next 158
// for the rest. They hold the whole 116-byte second frame, which is found only if the decoder
// searches those bytes again after the check fails.
TEST(FrameTest, AGoodFrameSurvivesTheDamageOfTheFrameBeforeIt) {
    const Damage cases[] = {
        {"cut in the payload", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"cut in the header", [](Bytes& b) { b.resize(6); }},
        {"length grown", [](Bytes& b) { b[9] ^= 0x08; }},
        {"length grown, header check forged",
         [](Bytes& b) {
             // Claims 0x0FFF, or 4095, payload bytes and recomputes the header check to match,
             // which leaves the payload check to expose the lie.
             b[8] = 0xFF;
             b[9] = 0x0F;
             const std::uint32_t crc = proto::Crc32({b.data(), 10});
             b[10] = crc & 0xFF;
             b[11] = (crc >> 8) & 0xFF;
         }},
        {"payload bit flipped", [](Bytes& b) { b[proto::kHeaderSize + 3] ^= 0x10; }},
        {"trailer bit flipped", [](Bytes& b) { b.back() ^= 0x80; }},
        {"seq bit flipped", [](Bytes& b) { b[5] ^= 0x01; }},
    };
    const proto::Frame second = MakeFrame(0x40, 2, 100);
    for (const auto& c : cases) {
        Bytes line = proto::EncodeFrame(MakeFrame(0x40, 1, 300));
        c.apply(line);
        const Bytes good = proto::EncodeFrame(second);
        line.insert(line.end(), good.begin(), good.end());
        // Enough traffic after it to complete any length the damage claims.
        for (int i = 0; i < 2; ++i) {
            const Bytes more = proto::EncodeFrame(MakeFrame(0x40, 3 + i, proto::kMaxChunk));
            line.insert(line.end(), more.begin(), more.end());
        }
        const auto out = DecodeAll(line, 64);
        // The second frame and the two large ones; the damaged first must not appear.
        ASSERT_EQ(out.size(), 3u) << c.name;
        EXPECT_EQ(out[0], second) << c.name;
    }
}

TEST(FrameTest, AGarbageFloodNeverGrowsTheBuffer) {
    std::mt19937 rng(11);
    Bytes flood(1 << 20);
    // Over a third of the bytes are the first sync byte, to provoke many false starts.
    for (auto& b : flood) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xCA : rng());
    proto::FrameDecoder decoder;
    std::vector<proto::Frame> out;
    for (std::size_t at = 0; at < flood.size(); at += 4096) {
        decoder.Feed({flood.data() + at, 4096}, out);
        ASSERT_LE(decoder.Buffered(), proto::kMaxFrameSize);
    }
    EXPECT_TRUE(out.empty());
    const proto::Frame frame = MakeFrame(0x03, 8, 20);
    // Whatever the flood left half-parsed, a few good frames get through.
    for (int i = 0; i < 3; ++i) decoder.Feed(proto::EncodeFrame(frame), out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), frame);
}

TEST(FrameTest, RandomBitErrorsNeverYieldAWrongFrame) {
    std::mt19937 rng(5);
    std::vector<proto::Frame> sent;
    Bytes line;
    for (std::uint32_t i = 0; i < 400; ++i) {
        // The seq doubles as the frame's index in sent, which is how a decoded frame finds its
        // original below.
        sent.push_back(MakeFrame(0x40, i, rng() % 600));
        proto::AppendFrame(sent.back(), line);
    }
    for (auto& b : line)
        if (rng() % 2000 == 0) b ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    const auto out = DecodeAll(line, 333);
    // About 126,000 bytes with one in 2000 hit gives some 63 errors, so most of the 400 frames
    // should survive; the bound leaves room for an error that costs more than one.
    EXPECT_GT(out.size(), 250u);
    for (const auto& f : out) {
        // Must stop the test before a wrong seq is used as an index.
        ASSERT_LT(f.seq, sent.size());
        EXPECT_EQ(f, sent[f.seq]);
    }
}

}  // namespace
