// Marks inside coded frames: a receiver that lost or gained a character (a UART that slipped out
// of step) finds its place again at the next mark and repairs the stretch between as erasures.
// The slip cases at the frame layer, then what marks buy on the UART model's line.
#include "protocol/coded_frame.h"
#include "protocol/frame.h"
#include "sim/linesim/faults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

proto::Frame Sample(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    proto::Frame f{0x40, 9, seed, Bytes(n)};
    for (auto& b : f.payload) b = static_cast<std::uint8_t>(rng());
    return f;
}

Bytes Coded(const proto::Frame& f, std::size_t parity, std::size_t spacing) {
    Bytes out;
    proto::AppendCodedFrame(f, parity, out, spacing);
    return out;
}

struct Slip {
    std::size_t at;      // on the line, from the frame's sync
    int change;          // characters lost (< 0) or gained (> 0) there
    std::size_t garbled; // characters after it read wrong, as a UART out of step reads them
};

Bytes Slipped(Bytes line, const std::vector<Slip>& slips) {
    // From the last place back, so that each place counts on the line as sent.
    for (auto s = slips.rbegin(); s != slips.rend(); ++s) {
        const auto at = line.begin() + static_cast<std::ptrdiff_t>(s->at);
        if (s->change < 0) line.erase(at, at - s->change);
        else line.insert(at, static_cast<std::size_t>(s->change), 0x00);
        for (std::size_t i = 0; i < s->garbled; ++i) line[s->at + i] ^= 0x3C;
    }
    return line;
}

TEST(MarkedFrame, FindsItsPlaceAgainAfterALostOrGainedCharacter) {
    const auto f = Sample(4000, 3);
    const auto next = Sample(20, 4);
    const std::size_t size = proto::CodedFrameSize(4000, 16, 64);
    const std::size_t body = proto::kCodedHeaderSize;
    struct Case {
        const char* what;
        std::size_t spacing;
        std::vector<Slip> slips;
        bool whole;
        std::size_t realigned;
    } cases[] = {
        {"nothing lost", 64, {}, true, 0},
        {"a character lost early in the body", 64, {{body + 10, -1, 0}}, true, 1},
        {"one lost in the middle, eight garbled after", 64, {{body + 2000, -1, 8}}, true, 1},
        {"a mark lost", 64, {{body + 64, -1, 0}}, true, 1},
        {"one lost in the last stretch", 64, {{size - 5, -1, 0}}, true, 1},
        {"the last mark lost", 64, {{size - 1, -1, 0}}, true, 0},
        {"a character gained", 64, {{body + 700, 1, 0}}, true, 1},
        {"two lost in one stretch", 64, {{body + 650, -1, 0}, {body + 660, -1, 0}}, true, 1},
        {"slips in four stretches", 64,
         {{body + 100, -1, 9}, {body + 1500, -1, 9}, {body + 3000, 1, 0}, {body + 4300, -1, 9}}, true, 4},
        {"a slip and its mark garbled", 64, {{body + 60, -1, 8}}, true, 1},
        {"three lost in one stretch: beyond the search", 64, {{body + 700, -3, 0}}, false, 0},
        {"a lost character in a frame without marks", 0, {{body + 2000, -1, 0}}, false, 0},
        {"a lost character in the header", 64, {{6, -1, 0}}, false, 0},
    };
    for (const auto& c : cases) {
        Bytes line = Slipped(Coded(f, 16, c.spacing), c.slips);
        proto::AppendFrame(next, line);
        proto::FrameDecoder decoder;
        decoder.TakeCoded(true);
        std::vector<proto::Frame> out;
        decoder.Feed(line, out);
        SCOPED_TRACE(c.what);
        // The frame after is found whatever became of this one.
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), next);
        EXPECT_EQ(out.size() == 2 && out[0] == f, c.whole);
        EXPECT_EQ(decoder.Realigned(), c.realigned);
        if (c.whole) {
            EXPECT_EQ(decoder.GoodBytes(), line.size());
            // What the slips cost is told apart from the line's noise: bytes at erased places,
            // and no more repairs besides than the characters garbled.
            EXPECT_EQ(decoder.ErasedBytes() > 0, c.realigned > 0);
            std::size_t garbled = 0;
            for (const auto& s : c.slips) garbled += s.garbled;
            EXPECT_LE(decoder.RepairedBytes() - decoder.ErasedBytes(), garbled);
        }
    }
}

// A body marked at its end alone: the receiver finds where in it the slip fell, and repairs the
// characters it lost and garbled as erasures; a frame with two slips is lost, never taken wrong.
TEST(MarkedFrame, MarkedAtItsEndAloneFindsWhereTheSlipFell) {
    const std::size_t body = proto::kCodedHeaderSize;
    struct Case {
        const char* what;
        std::size_t payload, parity;
        std::vector<Slip> slips;
        bool whole;
    } cases[] = {
        {"nothing lost", 4000, 4, {}, true},
        {"one lost in the middle", 4000, 4, {{body + 2000, -1, 0}}, true},
        {"one lost, seven garbled after", 4000, 4, {{body + 1234, -1, 7}}, true},
        {"one lost, twelve garbled after", 4000, 4, {{body + 777, -1, 12}}, true},
        {"one lost, twelve garbled after, at 16 parity bytes", 4000, 16, {{body + 77, -1, 12}}, true},
        {"one lost at the body's first byte", 4000, 4, {{body, -1, 3}}, true},
        {"one lost just before the mark", 4000, 4,
         {{body + proto::CodedBodySize(4000, 4) - 2, -1, 1}}, true},
        {"one gained", 4000, 4, {{body + 300, 1, 4}}, true},
        {"two lost together", 4000, 8, {{body + 3000, -2, 5}}, true},
        {"a short frame", 100, 8, {{body + 40, -1, 0}}, true},
        {"two slips far apart", 4000, 16, {{body + 500, -1, 2}, {body + 3000, -1, 2}}, false},
        // Every codeword garbled: every place scores the same.
        {"garbled across every codeword", 4000, 4, {{body + 1000, -1, 40}}, false},
        {"a lost character in the header", 4000, 4, {{6, -1, 0}}, false},
    };
    const auto next = Sample(20, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = Sample(c.payload, static_cast<std::uint32_t>(c.payload + c.parity));
        Bytes line = Slipped(Coded(f, c.parity, proto::kEndMarkOnly), c.slips);
        proto::AppendFrame(next, line);
        proto::FrameDecoder decoder;
        decoder.TakeCoded(true);
        std::vector<proto::Frame> out;
        decoder.Feed(line, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), next);
        EXPECT_EQ(out.size() == 2 && out[0] == f, c.whole);
        EXPECT_EQ(out.size(), c.whole ? 2u : 1u) << "a frame taken wrong";
        if (c.whole && !c.slips.empty()) {
            EXPECT_EQ(decoder.Realigned(), 1u);
            // The slip's cost shows as erasures, not as the line's noise.
            EXPECT_GT(decoder.ErasedBytes(), 0u);
            EXPECT_LE(decoder.RepairedBytes() - decoder.ErasedBytes(), c.slips[0].garbled);
        }
    }
}

TEST(MarkedFrame, ALastStretchShortOfACharacterEndsWhenTheLineFallsQuiet) {
    // The line falls quiet after the frame: its last mark, one place early, says where it ends.
    const auto f = Sample(1000, 5);
    const Bytes sent = Coded(f, 8, 32);
    const Bytes line = Slipped(sent, {{sent.size() - 3, -1, 0}});
    proto::FrameDecoder decoder;
    decoder.TakeCoded(true);
    std::vector<proto::Frame> out;
    decoder.Feed(line, out, 0);
    EXPECT_TRUE(out.empty()) << "a body byte 0xFF there would look the same";
    decoder.LineQuiet(proto::kAnyRateFrameGapLimit, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], f);
    EXPECT_EQ(decoder.Buffered(), 0u);
}

// A frame whose sender coded it so that its last body bytes are 0xFF, as its mark is: a
// receiver that takes the bytes as they come, one at a time, must not end the frame there. Every
// copy of such a frame is the same, so a frame lost this way was lost for good.
TEST(MarkedFrame, ABodyEndingInTheMarksByteWaitsForItsMark) {
    // The first sample whose body's last byte (before = 1) or the one before it (2) is 0xFF.
    const auto ending_in_mark = [](std::size_t before) {
        for (std::uint32_t seed = 1;; ++seed) {
            const auto f = Sample(40, seed);
            const Bytes line = Coded(f, 4, 32);
            if (line[line.size() - 1 - before] == proto::kMark) return f;
        }
    };
    for (const std::size_t before : {1u, 2u}) {
        const auto f = ending_in_mark(before);
        Bytes line = Coded(f, 4, 32);
        proto::AppendFrame(Sample(3, 1), line);
        proto::FrameDecoder decoder;
        decoder.TakeCoded(true);
        std::vector<proto::Frame> out;
        for (const std::uint8_t b : line) decoder.Feed({&b, 1}, out);
        ASSERT_EQ(out.size(), 2u) << before;
        EXPECT_EQ(out[0], f) << before;
        EXPECT_EQ(out[1], Sample(3, 1)) << before;
    }
}

TEST(MarkedFrame, EverySpacingAndStrengthGoesThroughClean) {
    for (const std::size_t spacing : proto::kMarkSpacings)
        for (const std::size_t n : {0u, 1u, 31u, 32u, 33u, 4160u})
            for (const std::size_t p : {1u, 16u, 32u}) {
                const auto f = Sample(n, static_cast<std::uint32_t>(n + p));
                const Bytes line = Coded(f, p, spacing);
                EXPECT_EQ(line.size(), proto::CodedFrameSize(n, p, spacing));
                EXPECT_LE(line.size(), proto::kMaxCodedFrameSize);
                proto::FrameDecoder decoder;
                decoder.TakeCoded(true);
                std::vector<proto::Frame> out;
                decoder.Feed(line, out);
                ASSERT_EQ(out.size(), 1u) << spacing << " " << n << " " << p;
                EXPECT_EQ(out[0], f);
            }
}

// The share of the line that 4 KiB frames deliver through the UART model's noise: payload of
// the frames that come through whole over the bytes sent (ACKs and resends aside).
double Delivered(double bit_error_rate, std::size_t parity, std::size_t spacing, std::uint64_t seed) {
    linesim::FaultSettings settings;
    settings.seed = seed;
    settings.bit_error_rate = bit_error_rate;
    settings.model = linesim::ErrorModel::kUart;
    linesim::NoisyWire wire(settings, linesim::Direction::kAtoB);
    proto::FrameDecoder decoder;
    decoder.TakeCoded(true);
    std::vector<proto::Frame> out;
    std::size_t sent = 0, delivered = 0;
    for (std::uint32_t i = 0; i < 200; ++i) {
        const Bytes line = Coded(Sample(4096, i), parity, spacing);
        Bytes read;
        for (const std::uint8_t b : line)
            if (const auto c = wire.Carry(b, false).read) read.push_back(*c);
        sent += line.size();
        decoder.Feed(read, out);
        for (const auto& f : out) delivered += f.payload.size();
        out.clear();
    }
    return 100.0 * static_cast<double>(delivered) / static_cast<double>(sent);
}

TEST(MarkedFrame, MarksCarryCodedFramesThroughASlippingLine) {
    struct Line {
        double ber;
        std::vector<std::size_t> parities;
    };
    for (const auto& [ber, parities] : {Line{1e-5, {4}}, Line{1e-4, {8, 16, 32}}, Line{1e-3, {8, 16, 32}}}) {
        std::map<std::size_t, double> best;  // by spacing
        for (const std::size_t p : parities)
            for (const std::size_t spacing : proto::kMarkSpacings) {
                const double share = Delivered(ber, p, spacing, 11);
                std::printf("BER %g (uart), p %2zu, %s: %.1f%% delivered\n", ber, p,
                            spacing == proto::kEndMarkOnly ? "a mark at the end alone"
                                                           : ("marks every " + std::to_string(spacing) + " bytes").c_str(),
                            share);
                best[spacing] = std::max(best[spacing], share);
            }
        // Marks every 32 bytes carry frames where slips are many; a mark at the end alone, the
        // slips found, carries them for a byte a frame where they are few.
        if (ber >= 1e-4) {
            EXPECT_GT(best[proto::kMinMarkSpacing], best[0] + 10) << ber;
        }
        if (ber < 1e-3) {
            EXPECT_GT(best[proto::kEndMarkOnly], best[0] + 2) << ber;
        }
        if (ber < 1e-4) {
            EXPECT_GT(best[proto::kEndMarkOnly], best[proto::kMinMarkSpacing] + 2) << ber;
        }
    }
}

}  // namespace
