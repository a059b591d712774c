// Coded frames through the frame decoder: repaired when the damage is within the code, spread
// by the interleaving, never let through wrong, bounded in the work a hostile peer can cause;
// and the strength a sender picks from the reports.
#include "protocol/coded_frame.h"
#include "protocol/fec_link.h"
#include "protocol/frame.h"
#include "protocol/messages.h"
#include "protocol/stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

proto::Frame Sample(std::size_t n, std::uint32_t seed = 1) {
    std::mt19937 rng(seed);
    proto::Frame f{0x40, 9, seed, Bytes(n)};
    for (auto& b : f.payload) b = static_cast<std::uint8_t>(rng());
    return f;
}

Bytes Coded(const proto::Frame& f, std::size_t parity) {
    Bytes out;
    proto::AppendCodedFrame(f, parity, out);
    return out;
}

std::vector<proto::Frame> Decode(const Bytes& bytes, proto::FrameDecoder& decoder) {
    std::vector<proto::Frame> out;
    decoder.Feed(bytes, out);
    return out;
}
std::vector<proto::Frame> Decode(const Bytes& bytes) {
    proto::FrameDecoder decoder;
    decoder.TakeCoded(true);
    return Decode(bytes, decoder);
}

TEST(CodedFrame, GoesThroughBesidePlainFramesAtEveryStrength) {
    for (const std::size_t n : {0u, 1u, 250u, 1000u, 4160u})
        for (const std::size_t p : {1u, 4u, 16u, 32u}) {
            const auto f = Sample(n, static_cast<std::uint32_t>(n + p));
            Bytes line = Coded(f, p);
            EXPECT_EQ(line.size(), proto::CodedFrameSize(n, p));
            proto::AppendFrame(Sample(3), line);
            const auto frames = Decode(line);
            ASSERT_EQ(frames.size(), 2u) << n << "/" << p;
            EXPECT_EQ(frames[0], f);
            EXPECT_EQ(frames[1], Sample(3));
        }
    EXPECT_LE(proto::CodedFrameSize(proto::kMaxPayload, proto::kMaxFrameParity),
              proto::kMaxCodedFrameSize);
}

TEST(CodedFrame, ADecoderThatTakesNoneSeesGarbage) {
    // A link that did not agree on coded frames works as before: they are not frames to it.
    proto::FrameDecoder plain;
    EXPECT_TRUE(Decode(Coded(Sample(100), 8), plain).empty());
}

TEST(CodedFrame, RepairsWhatItsCodeCoversAndTheInterleavingSpreadsABurst) {
    const auto f = Sample(4000);
    struct Case {
        const char* what;
        std::size_t parity;
        std::size_t from, count;  // bytes spoiled on the line, from the frame's start
        bool whole;
    } cases[] = {
        // 4004 body bytes in 17 codewords of 8 parity: a run of 17 * 4 bad bytes is 4 a codeword.
        {"a burst four codewords deep", 8, 100, 17 * 4, true},
        {"a burst one byte too long", 8, 100, 17 * 4 + 17, false},
        {"a header with four bad bytes", 8, 3, 4, true},
        {"a header with five bad bytes", 8, 3, 5, false},
        {"18 codewords of the strongest code, 16 bytes each", 32, 500, 18 * 16, true},
    };
    for (const auto& c : cases) {
        Bytes line = Coded(f, c.parity);
        for (std::size_t i = c.from; i < c.from + c.count; ++i) line[i] ^= 0x5A;
        proto::FrameDecoder decoder;
        decoder.TakeCoded(true);
        const auto frames = Decode(line, decoder);
        if (!c.whole) {
            EXPECT_TRUE(frames.empty()) << c.what;
            EXPECT_GT(decoder.BadFrames(), 0u) << c.what;
            continue;
        }
        ASSERT_EQ(frames.size(), 1u) << c.what;
        EXPECT_EQ(frames[0], f) << c.what;
        EXPECT_EQ(decoder.RepairedBytes(), c.count) << c.what;
        EXPECT_EQ(decoder.GoodBytes(), line.size()) << c.what;
    }
}

TEST(CodedFrame, DamageBeyondRepairNeverPassesAsAFrame) {
    // Heavy random damage: a frame comes out whole or not at all; the payload's CRC-32 stops a
    // codeword that the decoder took for another.
    std::mt19937 rng(5);
    const auto f = Sample(600);
    int whole = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes line = Coded(f, 4);
        const int bad = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < bad; ++i) line[2 + rng() % (line.size() - 2)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        for (const auto& got : Decode(line)) {
            EXPECT_EQ(got, f);
            ++whole;
        }
    }
    EXPECT_GT(whole, 0);
    EXPECT_LT(whole, 300);
}

TEST(CodedFrame, HeadersNestedInBrokenBodiesCostNoMoreThanTheBytesSent) {
    // A hostile peer sends coded headers one after another, each naming the largest frame at
    // the strongest code, with the bodies spoiled: each found header would decode a whole body.
    Bytes header = Coded(proto::Frame{0x40, 1, 1, Bytes(proto::kMaxPayload)}, proto::kMaxFrameParity);
    header.resize(proto::kCodedHeaderSize);
    Bytes flood;
    while (flood.size() < 512 * 1024) flood.insert(flood.end(), header.begin(), header.end());
    proto::FrameDecoder decoder;
    decoder.TakeCoded(true);
    std::vector<proto::Frame> out;
    for (std::size_t at = 0; at < flood.size(); at += 1000)
        decoder.Feed({flood.data() + at, std::min<std::size_t>(1000, flood.size() - at)}, out);
    EXPECT_TRUE(out.empty());
    EXPECT_GT(decoder.BodyBytesDecoded(), 0u);
    EXPECT_LE(decoder.BodyBytesDecoded(), 2 * flood.size() + proto::FrameDecoder::kDecodeCredit);
    EXPECT_LE(decoder.Buffered(), proto::kMaxCodedFrameSize);
}

TEST(FecReport, TravelsAtTheEndOfAnAck) {
    proto::Ack ack;
    ack.next = 7;
    proto::Frame frame = proto::MakeAckFrame(3, ack);
    const proto::FecReport report{70000, 513, 2};
    proto::PutFecReport(report, frame);
    EXPECT_EQ(proto::TakeFecReport(frame), report);
    EXPECT_EQ(proto::ParseAck(frame)->next, 7u);
    EXPECT_FALSE(proto::TakeFecReport(frame));  // an ACK without one
    // Where the link agreed on finding slips, the report tells of them too.
    const proto::FecReport with_slips{4100, 3, 0, 300};
    proto::PutFecReport(with_slips, frame, true);
    EXPECT_EQ(frame.payload.size(), proto::kAckBitmapSize + proto::kFecReportWithSlipsSize);
    EXPECT_EQ(proto::TakeFecReport(frame, true), with_slips);
    EXPECT_EQ(proto::ParseAck(frame)->next, 7u);
}

// A link that finds slips reports them, and the sender's strength follows: spaced marks once
// slips are many, whatever the frames lost.
TEST(FecLink, ReportsTheSlipsItFoundAndTheSenderFollowsThem) {
    proto::FrameDecoder decoder;
    decoder.TakeCoded(true);
    proto::FecLink receiver(decoder);
    receiver.Agree(true, proto::Marks::kSpacedOrAtEnd);
    // A coded frame marked at its end, a character lost in it.
    proto::Frame data{0x40, 1, 5, std::vector<std::uint8_t>(2000, 0x5A)};
    for (std::size_t i = 0; i < data.payload.size(); ++i) data.payload[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> line;
    proto::AppendCodedFrame(data, 4, line, proto::kEndMarkOnly);
    line.erase(line.begin() + 700);
    std::vector<proto::Frame> out;
    decoder.Feed(line, out);
    decoder.LineQuiet(proto::kAnyRateFrameGapLimit, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], data);
    std::vector<std::uint8_t> ack_line;
    receiver.Append(proto::MakeAckFrame(5, proto::Ack{}), ack_line);
    proto::FrameDecoder sender_decoder;
    sender_decoder.TakeCoded(true);
    std::vector<proto::Frame> acks;
    sender_decoder.Feed(ack_line, acks);
    ASSERT_EQ(acks.size(), 1u);
    proto::Frame ack = acks[0];
    const auto report = proto::TakeFecReport(ack, true);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->slips, 1u);
    EXPECT_EQ(report->failed, 0u);

    proto::FecStrength strength(proto::Marks::kSpacedOrAtEnd);
    strength.Observe({64 * 1024, 13, 0, 0});
    EXPECT_EQ(strength.MarkSpacing(), proto::kEndMarkOnly);
    strength.Observe({64 * 1024, 13, 0, 1});  // a slip in 64 KiB: the end mark finds it
    EXPECT_EQ(strength.MarkSpacing(), proto::kEndMarkOnly);
    strength.Observe({16 * 1024, 13, 0, 4});  // a slip in 4 KiB
    EXPECT_EQ(strength.MarkSpacing(), proto::kMinMarkSpacing);
    for (int i = 0; i < 4; ++i) strength.Observe({64 * 1024, 13, 0, 0});
    EXPECT_EQ(strength.MarkSpacing(), proto::kEndMarkOnly) << "slips gone";
}

// A fresh link whose ACKs are lost as well: the frames its stream sender takes for lost turn
// the code on before any report gets through; once the peer reports, its reports decide.
TEST(FecLink, AFreshLinksLostFramesTurnTheCodeOnUntilThePeerReports) {
    proto::FrameDecoder decoder;
    proto::FecLink link(decoder);
    link.SentFramesLost(3);
    EXPECT_EQ(link.Parity(), 0u) << "a link without coded frames";
    link.Agree(true, proto::Marks::kSpaced);
    link.SentFramesLost(0);
    EXPECT_EQ(link.Parity(), 0u);
    link.SentFramesLost(3);
    EXPECT_GT(link.Parity(), 0u);
    const auto peer_reports = [&](const proto::FecReport& report, int times) {
        for (int i = 0; i < times; ++i) {
            proto::Frame ack = proto::MakeAckFrame(3, proto::Ack{});
            proto::PutFecReport(report, ack);
            link.Received(ack);
        }
    };
    peer_reports({64 * 1024, 0, 0}, 10);
    EXPECT_EQ(link.Parity(), 0u) << "the peer's clean reports";
    link.SentFramesLost(3);
    EXPECT_EQ(link.Parity(), 0u) << "losses the peer's reports account for";
    link.Agree(true, proto::Marks::kSpaced);  // a new handshake: a fresh link again
    link.SentFramesLost(3);
    EXPECT_GT(link.Parity(), 0u);
}

TEST(FecStrength, FollowsWhatTheReportsShow) {
    // Each row: reports of bytes with so many repaired or lost, and the strength after them.
    // Marks come with coded frames lost (not plain ones), and go after a few hundred KiB without.
    struct Step {
        proto::FecReport report;
        int times;
        std::size_t parity;
        std::size_t mark_spacing;
    } steps[] = {
        {{64 * 1024, 0, 0}, 50, 0, 0},    // clean: plain frames
        {{4096, 0, 1}, 1, 4, 0},          // one plain frame lost after a clean run: the weakest code
        {{64 * 1024, 13, 0}, 20, 4, 0},   // then about 2e-4 of the bytes: the weakest code
        {{64 * 1024, 200, 0}, 20, 16, 0}, // about 3e-3 of them
        {{64 * 1024, 400, 2}, 20, 32, 32},// about 6e-3, and coded frames lost: marks
        {{64 * 1024, 66, 0}, 2, 16, 32},  // about 1e-3 (falling), the lost frames remembered
        {{64 * 1024, 66, 0}, 30, 8, 0},   // and then forgotten
        {{64 * 1024, 0, 0}, 20, 0, 0},    // clean again: plain frames
    };
    proto::FecStrength strength(proto::Marks::kSpaced);
    for (const auto& step : steps) {
        for (int i = 0; i < step.times; ++i) strength.Observe(step.report);
        EXPECT_EQ(strength.Parity(), step.parity)
            << step.report.repaired << " of " << step.report.bytes << ", rate " << strength.ByteErrorRate();
        EXPECT_EQ(strength.MarkSpacing(), step.mark_spacing) << step.report.repaired << " of " << step.report.bytes;
    }
}

TEST(FecStrength, MarksCodedFramesAtTheirEndUntilSlipsLoseThemOften) {
    // Where the receiver finds slips, every coded frame carries a mark at its end; a coded frame
    // lost now and then keeps it so; losses once in a frame or two bring the spaced marks, which
    // stay until the losses are long forgotten.
    struct Step {
        proto::FecReport report;
        int times;
        std::size_t mark_spacing;
    } steps[] = {
        {{64 * 1024, 0, 0}, 10, 0},                  // clean: plain frames, no marks
        {{64 * 1024, 13, 0}, 10, proto::kEndMarkOnly},  // coded
        {{64 * 1024, 13, 1}, 1, proto::kEndMarkOnly},   // a coded frame lost
        {{64 * 1024, 13, 0}, 20, proto::kEndMarkOnly},
        {{8 * 1024, 13, 1}, 3, proto::kMinMarkSpacing},  // lost again and again
        {{64 * 1024, 13, 0}, 4, proto::kMinMarkSpacing},
        {{64 * 1024, 13, 0}, 20, proto::kEndMarkOnly},  // forgotten
    };
    proto::FecStrength strength(proto::Marks::kSpacedOrAtEnd);
    for (const auto& step : steps) {
        for (int i = 0; i < step.times; ++i) strength.Observe(step.report);
        EXPECT_EQ(strength.MarkSpacing(), step.mark_spacing)
            << step.report.failed << " lost of " << step.report.bytes << ", " << step.times << " times";
    }
    EXPECT_EQ(proto::MarksAgreed(proto::kOurCapabilities), proto::Marks::kSpacedOrAtEnd);
    EXPECT_EQ(proto::MarksAgreed(proto::kOurCapabilities & ~proto::kCapSlipSearch), proto::Marks::kSpaced);
    EXPECT_EQ(proto::MarksAgreed(proto::kCapFec | proto::kCapSlipSearch), proto::Marks::kNone);
}

TEST(FecStrength, TakesFramesLostUnderMarksForSlipsNotNoise) {
    // A line that needs 8 parity bytes and marks; then a frame lost now and then among frames
    // that get through. Under marks that is a slip, which no stronger code saves; without them
    // it is noise beyond repair. A report of nothing but lost frames is the line's noise either way.
    struct Case {
        bool marks;
        proto::FecReport later;
        std::size_t parity;
    } cases[] = {
        {true, {4544, 4, 1}, 8},
        {false, {4544, 4, 1}, 16},
        {true, {0, 0, 2}, 16},
    };
    for (const auto& c : cases) {
        proto::FecStrength strength(c.marks ? proto::Marks::kSpaced : proto::Marks::kNone);
        for (int i = 0; i < 30; ++i) strength.Observe({4544, 4, 0});
        strength.Observe({4544, 4, 1});  // a coded frame lost: marks, where agreed
        ASSERT_EQ(strength.MarkSpacing() != 0, c.marks);
        for (int i = 0; i < 5; ++i) strength.Observe(c.later);
        EXPECT_EQ(strength.Parity(), c.parity)
            << "marks " << c.marks << ", " << c.later.failed << " lost of " << c.later.bytes
            << " bytes, rate " << strength.ByteErrorRate();
    }
}

TEST(FecStrength, StaysStrongestOnALineWorseThanAnyCodeRepairs) {
    // Small reports of lost frames only, as from a line that spoils a tenth of its bytes: each
    // one says the line is worse, and no weaker code may follow from it.
    proto::FecStrength strength;
    const std::size_t after[] = {16, 32, 32, 32, 32, 32};
    for (const std::size_t parity : after) {
        strength.Observe({48, 0, 3});
        EXPECT_EQ(strength.Parity(), parity) << "rate " << strength.ByteErrorRate();
    }
}

}  // namespace
