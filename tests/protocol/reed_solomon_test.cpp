// Our Reed–Solomon codec against libfec's general-purpose one set up with the same code
// (init_rs_char(8, 0x11d, 0, 1, p, 255 - n)): the same parity for the same data, and the same
// repairs of the same damage.
#include "protocol/reed_solomon.h"

#include <gtest/gtest.h>

#include "tests/protocol/reed_solomon_plain_decoder.h"

extern "C" {
#include <fec.h>
}

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct LibfecCode {
    LibfecCode(std::size_t n, std::size_t p)
        : rs(init_rs_char(8, 0x11d, 0, 1, static_cast<int>(p), static_cast<int>(255 - n)),
             free_rs_char),
          parity(p) {}
    std::unique_ptr<void, void (*)(void*)> rs;
    std::size_t parity;

    Bytes Encode(const Bytes& data) const {
        Bytes codeword(data.size() + parity);
        std::copy(data.begin(), data.end(), codeword.begin());
        encode_rs_char(rs.get(), codeword.data(), codeword.data() + data.size());
        return codeword;
    }
    // Corrects in place; a negative count when it cannot.
    int Decode(Bytes& codeword, std::vector<std::size_t> erasures) const {
        std::vector<int> positions(std::max<std::size_t>(parity, erasures.size()));
        std::copy(erasures.begin(), erasures.end(), positions.begin());
        return decode_rs_char(rs.get(), codeword.data(), positions.data(),
                              static_cast<int>(erasures.size()));
    }
};

Bytes OurCodeword(const Bytes& data, std::size_t p) {
    Bytes codeword(data.size() + p);
    std::copy(data.begin(), data.end(), codeword.begin());
    proto::rs::Encode(data, {codeword.data() + data.size(), p});
    return codeword;
}

Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : out) b = static_cast<std::uint8_t>(byte(rng));
    return out;
}

// errors bytes changed at the first places of places, erasures more changed or not at the
// places after them, which are named.
struct Damage {
    Bytes codeword;
    std::vector<std::size_t> erasures;
};
Damage DamagedAt(std::mt19937& rng, Bytes codeword, const std::vector<std::size_t>& places,
                 std::size_t errors, std::size_t erasures) {
    std::uniform_int_distribution<int> flip(1, 255);
    for (std::size_t i = 0; i < errors; ++i) codeword[places[i]] ^= static_cast<std::uint8_t>(flip(rng));
    std::vector<std::size_t> erased(places.begin() + static_cast<std::ptrdiff_t>(errors),
                                    places.begin() + static_cast<std::ptrdiff_t>(errors + erasures));
    for (const std::size_t at : erased) codeword[at] = 0;  // as a framing error reads
    return {codeword, erased};
}
// The same at random places.
Damage Damaged(std::mt19937& rng, Bytes codeword, std::size_t errors, std::size_t erasures) {
    std::vector<std::size_t> places(codeword.size());
    std::iota(places.begin(), places.end(), 0);
    std::shuffle(places.begin(), places.end(), rng);
    return DamagedAt(rng, std::move(codeword), places, errors, erasures);
}

struct Shape {
    std::size_t n;  // codeword length
    std::size_t p;  // parity bytes
};
const Shape kShapes[] = {{3, 2}, {12, 4}, {40, 8}, {100, 16}, {255, 4}, {255, 16}, {255, 32}, {255, 64}};

TEST(ReedSolomon, ParityIsLibfecs) {
    std::mt19937 rng(1);
    for (const auto [n, p] : kShapes) {
        const LibfecCode libfec(n, p);
        for (int round = 0; round < 20; ++round) {
            const Bytes data = RandomBytes(rng, n - p);
            EXPECT_EQ(OurCodeword(data, p), libfec.Encode(data)) << n << "/" << p;
        }
    }
}

TEST(ReedSolomon, CorrectsWhatLibfecCorrects) {
    // Every mix of errors e and erasures f with 2e + f <= p comes back whole, with the count of
    // bytes changed that libfec gives.
    std::mt19937 rng(2);
    for (const auto [n, p] : kShapes) {
        const LibfecCode libfec(n, p);
        for (std::size_t f = 0; f <= p; f += std::max<std::size_t>(1, p / 4)) {
            const std::size_t e = (p - f) / 2;
            const Bytes sent = libfec.Encode(RandomBytes(rng, n - p));
            Damage d = Damaged(rng, sent, e, f);
            Bytes theirs = d.codeword;
            const int their_count = libfec.Decode(theirs, d.erasures);
            const auto our_count = proto::rs::Decode(d.codeword, p, d.erasures);
            ASSERT_TRUE(our_count) << n << "/" << p << " e=" << e << " f=" << f;
            EXPECT_EQ(d.codeword, sent);
            EXPECT_EQ(theirs, sent);
            // libfec counts an erasure whose byte was right as corrected; we count changes.
            EXPECT_LE(*our_count, static_cast<std::size_t>(their_count));
            EXPECT_GE(*our_count, e);
        }
    }
}

TEST(ReedSolomon, BeyondItsStrengthItFailsOrFindsAnotherCodeword) {
    // More damage than p parity bytes repair: the decoder gives up (leaving the bytes as they
    // were) or, rarely, lands on another valid codeword, which only the frame's CRC-32 can
    // tell; it never hands back bytes that are not a codeword. libfec decides the same.
    std::mt19937 rng(3);
    int gave_up = 0, total = 0;
    for (const auto [n, p] : kShapes) {
        if (n - p < 1) continue;
        const LibfecCode libfec(n, p);
        for (int round = 0; round < 50; ++round) {
            const Bytes sent = libfec.Encode(RandomBytes(rng, n - p));
            const std::size_t errors = std::min(n, p / 2 + 1 + static_cast<std::size_t>(round % 3));
            Damage d = Damaged(rng, sent, errors, 0);
            const Bytes received = d.codeword;
            Bytes theirs = received;
            const bool libfec_ok = libfec.Decode(theirs, {}) >= 0;
            const auto ours = proto::rs::Decode(d.codeword, p);
            ++total;
            if (!ours) {
                ++gave_up;
                EXPECT_EQ(d.codeword, received);
                EXPECT_FALSE(libfec_ok) << n << "/" << p;
                continue;
            }
            EXPECT_NE(d.codeword, sent);
            EXPECT_EQ(OurCodeword({d.codeword.begin(), d.codeword.end() - static_cast<std::ptrdiff_t>(p)}, p),
                      d.codeword);
            EXPECT_TRUE(libfec_ok);
            EXPECT_EQ(theirs, d.codeword);
        }
    }
    EXPECT_GT(gave_up, total * 3 / 4);
}

TEST(ReedSolomon, DecidesAsThePlainDecoderForEveryMixOfDamage) {
    // Every strength, errors e and erasures f from none to the limit 2e + f <= p and two errors
    // past it, at random places, at the first places and at the last (the ends of the search
    // for roots): the codec repairs or refuses exactly as the plain decoder does, byte for
    // byte; within the limit it gets back what was sent, and what it refuses it leaves alone.
    std::mt19937 rng(4);
    const std::size_t strengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 32, 33, 63, 64};
    enum class Where { kRandom, kFirst, kLast };
    int refused_past_limit = 0, past_limit = 0;
    for (const std::size_t p : strengths) {
        for (const std::size_t n : {p + 1, std::min<std::size_t>(255, p + 19), std::size_t{255}}) {
            for (std::size_t f = 0; f <= p; f += std::max<std::size_t>(1, p / 8)) {
                for (std::size_t e = 0; e <= (p - f) / 2 + 2 && e + f <= n; ++e) {
                    for (const Where where : {Where::kRandom, Where::kFirst, Where::kLast}) {
                        const Bytes sent = OurCodeword(RandomBytes(rng, n - p), p);
                        std::vector<std::size_t> places(n);
                        std::iota(places.begin(), places.end(), 0);
                        if (where == Where::kRandom) std::shuffle(places.begin(), places.end(), rng);
                        if (where == Where::kLast) std::reverse(places.begin(), places.end());
                        Damage d = DamagedAt(rng, sent, places, e, f);
                        const Bytes received = d.codeword;
                        Bytes plain = received;
                        const auto theirs = plain_rs::Decode(plain, p, d.erasures);
                        const auto ours = proto::rs::Decode(d.codeword, p, d.erasures);
                        const auto what = ::testing::Message() << n << "/" << p << " e=" << e << " f=" << f
                                                               << " where=" << static_cast<int>(where);
                        ASSERT_EQ(ours, theirs) << what;
                        ASSERT_EQ(d.codeword, plain) << what;
                        if (2 * e + f <= p) {
                            ASSERT_EQ(d.codeword, sent) << what;
                        } else {
                            ++past_limit;
                            refused_past_limit += !ours;
                        }
                        if (!ours) {
                            ASSERT_EQ(d.codeword, received) << what;
                        }
                    }
                }
            }
        }
    }
    // Past the limit most damage is refused; the rest lands on another codeword, as the plain
    // decoder's does.
    EXPECT_GT(refused_past_limit, past_limit * 3 / 4);
}

TEST(ReedSolomon, RefusesErasuresThatCannotBe) {
    const Bytes sent = OurCodeword(Bytes(20, 7), 4);
    struct Case {
        const char* what;
        std::vector<std::size_t> erasures;
    } cases[] = {
        {"a place outside the codeword", {24}},
        {"a place named twice", {3, 3}},
        {"more than the parity bytes", {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        Bytes codeword = sent;
        codeword[0] ^= 1;
        EXPECT_FALSE(proto::rs::Decode(codeword, 4, c.erasures)) << c.what;
    }
}

TEST(ReedSolomon, CleanCodewordsAndErasuresThatWereRight) {
    Bytes codeword = OurCodeword(Bytes{1, 2, 3, 4, 5}, 6);
    const Bytes sent = codeword;
    EXPECT_EQ(proto::rs::Decode(codeword, 6), 0u);
    const std::vector<std::size_t> right{0, 4, 9};
    EXPECT_EQ(proto::rs::Decode(codeword, 6, right), 0u);
    EXPECT_EQ(codeword, sent);
    EXPECT_FALSE(proto::rs::Decode(codeword, 300));  // no such code
}

}  // namespace
