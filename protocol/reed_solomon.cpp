#include "protocol/reed_solomon.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <mutex>
#include <utility>
#include <vector>

namespace proto::rs {
namespace {

constexpr unsigned kFieldPolynomial = 0x11d;
constexpr unsigned kOrder = 255;  // nonzero elements of the field

// The logarithm given to 0: a sum of two logarithms with it lands in exp's zeros, so products
// need no test for 0.
constexpr unsigned kLogZero = 2 * kOrder;

struct Field {
    // exp twice over, so that a sum of two logarithms needs no reduction, then zeros.
    std::array<std::uint8_t, 2 * kLogZero + 1> exp{};
    std::array<std::uint16_t, 256> log{};
    constexpr Field() {
        unsigned x = 1;
        for (unsigned i = 0; i < kOrder; ++i) {
            exp[i] = exp[i + kOrder] = static_cast<std::uint8_t>(x);
            log[x] = static_cast<std::uint16_t>(i);
            x <<= 1;
            if (x & 0x100) x ^= kFieldPolynomial;
        }
        log[0] = kLogZero;
    }
};
constexpr Field kField;

constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
    return kField.exp[kField.log[a] + kField.log[b]];
}
constexpr std::uint8_t Div(std::uint8_t a, std::uint8_t b) {  // b != 0
    return kField.exp[kField.log[a] + kOrder - kField.log[b]];
}
// α^k for any k >= 0.
constexpr std::uint8_t Pow(std::size_t k) { return kField.exp[k % kOrder]; }
// a + step below kOrder, for two logarithms below kOrder.
constexpr unsigned AddLogs(unsigned a, unsigned step) {
    const unsigned sum = a + step;
    return sum >= kOrder ? sum - kOrder : sum;
}

using Poly = std::array<std::uint8_t, kMaxParity + 1>;  // coefficient i of x^i

// The generator of each parity count: the product of (x - α^j) for j below it.
struct Generators {
    std::array<Poly, kMaxParity + 1> of{};
    constexpr Generators() {
        Poly g{};
        g[0] = 1;
        of[0] = g;
        for (std::size_t p = 1; p <= kMaxParity; ++p) {
            const std::uint8_t root = Pow(p - 1);
            for (std::size_t i = p; i > 0; --i) g[i] = g[i - 1] ^ Mul(g[i], root);
            g[0] = Mul(g[0], root);
            of[p] = g;
        }
    }
};
constexpr Generators kGenerators;

// Products by α^j for each root, and for each power of X in a locator: a syndrome takes one
// look-up a byte, a term of the Chien search one a place.
struct RootProducts {
    std::array<std::array<std::uint8_t, 256>, kMaxParity + 1> by{};
    constexpr RootProducts() {
        for (std::size_t j = 0; j <= kMaxParity; ++j)
            for (unsigned v = 0; v < 256; ++v) by[j][v] = Mul(static_cast<std::uint8_t>(v), Pow(j));
    }
};
const RootProducts kRootProducts;

// step(0) … step(N - 1) written out, so that values indexed by their argument can stay in
// registers.
template <std::size_t N, typename Step>
inline void Each(Step step) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (step(I), ...); }(std::make_index_sequence<N>{});
}

// The remainder of a polynomial divided by the generator of p parity bytes, taken a byte at a
// time as a shift register: its p coefficients packed eight to a word, the highest in the first
// word's low byte, each byte shifts them one place up and adds the row of the feedback byte, the
// low p coefficients of feedback·g(x). A byte so costs a look-up and a few operations a word
// instead of p products.
constexpr std::size_t kWords = kMaxParity / 8;
using Register = std::array<std::uint64_t, kWords + 1>;  // the last word stays 0

std::size_t WordsOf(std::size_t p) { return (p + 7) / 8; }

// Rows for p parity bytes, made the first time a code with p is used: 256 × WordsOf(p) words.
const std::uint64_t* RowsOf(std::size_t p) {
    static std::array<std::once_flag, kMaxParity + 1> made;
    static std::array<std::vector<std::uint64_t>, kMaxParity + 1> rows;
    std::call_once(made[p], [p] {
        const Poly& g = kGenerators.of[p];
        const std::size_t words = WordsOf(p);
        auto& table = rows[p];
        table.assign(256 * words, 0);
        for (unsigned feedback = 0; feedback < 256; ++feedback)
            for (std::size_t i = 0; i < p; ++i)  // place i holds the coefficient of x^(p-1-i)
                table[feedback * words + i / 8] |=
                    std::uint64_t{Mul(static_cast<std::uint8_t>(feedback), g[p - 1 - i])} << (8 * (i % 8));
    });
    return rows[p].data();
}

template <std::size_t W>
void ShiftIn(Register& r, const std::uint64_t* rows, std::span<const std::uint8_t> bytes) {
    std::array<std::uint64_t, W + 1> v{};
    Each<W>([&](std::size_t w) { v[w] = r[w]; });
    for (const std::uint8_t c : bytes) {
        const std::uint64_t* row = rows + W * ((c ^ v[0]) & 0xff);
        Each<W>([&](std::size_t w) { v[w] = ((v[w] >> 8) | (v[w + 1] << 56)) ^ row[w]; });
    }
    Each<W>([&](std::size_t w) { r[w] = v[w]; });
}

// The remainder of r's polynomial times x^bytes.size() plus bytes' (the first the highest).
void ShiftIn(Register& r, std::size_t p, std::span<const std::uint8_t> bytes) {
    const std::uint64_t* rows = RowsOf(p);
    switch (WordsOf(p)) {
        case 0: return;
        case 1: return ShiftIn<1>(r, rows, bytes);
        case 2: return ShiftIn<2>(r, rows, bytes);
        case 3: return ShiftIn<3>(r, rows, bytes);
        case 4: return ShiftIn<4>(r, rows, bytes);
        case 5: return ShiftIn<5>(r, rows, bytes);
        case 6: return ShiftIn<6>(r, rows, bytes);
        case 7: return ShiftIn<7>(r, rows, bytes);
        default: return ShiftIn<8>(r, rows, bytes);
    }
}
static_assert(kWords == 8);

// Coefficient x^(p-1-i) of r at out[i].
void Unpack(const Register& r, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(r[i / 8] >> (8 * (i % 8)));
}

// S_j = r(α^j) for j below p by Horner's rule over r's coefficients (the highest first), eight
// roots at a time: their chains of look-ups are independent, so they overlap instead of waiting
// on one another. Returns whether all are 0.
constexpr std::size_t kLanes = 8;
static_assert(kMaxParity % kLanes == 0);
bool Syndromes(std::span<const std::uint8_t> r, std::size_t p, std::array<std::uint8_t, kMaxParity>& s) {
    std::uint8_t any = 0;
    for (std::size_t first = 0; first < p; first += kLanes) {
        const auto* times_root = &kRootProducts.by[first];
        std::array<std::uint8_t, kLanes> v{};
        for (const std::uint8_t c : r) Each<kLanes>([&](std::size_t l) { v[l] = times_root[l][v[l]] ^ c; });
        for (std::size_t l = 0; l < kLanes && first + l < p; ++l) {
            s[first + l] = v[l];
            any |= v[l];
        }
    }
    return any == 0;
}

}  // namespace

void Encode(std::span<const std::uint8_t> data, std::span<std::uint8_t> parity) {
    // The remainder of data(x)·x^p divided by g(x), parity[0] its highest coefficient.
    Register r{};
    ShiftIn(r, parity.size(), data);
    Unpack(r, parity);
}

std::optional<std::size_t> Decode(std::span<std::uint8_t> codeword, std::size_t parity,
                                  std::span<const std::size_t> erasures) {
    const std::size_t n = codeword.size();
    const std::size_t p = parity;
    const std::size_t f = erasures.size();
    if (n > kMaxCodeword || p > kMaxParity || p > n || f > p) return std::nullopt;
    std::bitset<kMaxCodeword> erased;
    for (const std::size_t pos : erasures) {
        if (pos >= n || erased[pos]) return std::nullopt;
        erased[pos] = true;
    }

    // The syndromes of the codeword are those of its remainder by the generator, whose roots
    // they are: the data's remainder, as Encode makes it, plus the parity received.
    Register r{};
    ShiftIn(r, p, codeword.first(n - p));
    std::array<std::uint8_t, kMaxParity> remainder{};
    Unpack(r, {remainder.data(), p});
    for (std::size_t i = 0; i < p; ++i) remainder[i] ^= codeword[n - p + i];
    std::array<std::uint8_t, kMaxParity> s{};
    if (Syndromes({remainder.data(), p}, p, s)) return 0;

    // The locator, begun with the erasures' own: byte i stands for X = α^(n-1-i).
    Poly lambda{};
    lambda[0] = 1;
    for (std::size_t e = 0; e < f; ++e) {
        const std::uint8_t x = Pow(n - 1 - erasures[e]);
        for (std::size_t j = e + 1; j > 0; --j) lambda[j] ^= Mul(x, lambda[j - 1]);
    }

    // Berlekamp–Massey from there: p - f steps, each over the coefficients that can be nonzero
    // (none above lambda_top in lambda, none above b_top in b).
    Poly b = lambda;
    std::size_t length = f;
    std::size_t lambda_top = f, b_top = f;
    const auto shift_b = [&] {
        b_top = std::min(b_top + 1, p);
        for (std::size_t i = b_top; i > 0; --i) b[i] = b[i - 1];
        b[0] = 0;
    };
    for (std::size_t r = f + 1; r <= p; ++r) {
        std::uint8_t discrepancy = 0;
        for (std::size_t i = 0; i <= std::min(r - 1, lambda_top); ++i) discrepancy ^= Mul(lambda[i], s[r - 1 - i]);
        if (discrepancy == 0) {
            shift_b();
            continue;
        }
        Poly t = lambda;
        const std::size_t b_end = std::min(b_top + 1, p);  // b[p] would fall off the end
        for (std::size_t i = 0; i < b_end; ++i) t[i + 1] ^= Mul(discrepancy, b[i]);
        const std::size_t t_top = std::max(lambda_top, b_end);
        if (2 * length <= r + f - 1) {
            length = r + f - length;
            for (std::size_t i = 0; i <= std::max(lambda_top, b_top); ++i) b[i] = Div(lambda[i], discrepancy);
            b_top = lambda_top;
        } else {
            shift_b();
        }
        lambda = t;
        lambda_top = t_top;
    }
    std::size_t degree = 0;
    for (std::size_t i = 0; i <= p; ++i)
        if (lambda[i]) degree = i;
    // Errors e and erasures f within what p parity bytes correct: 2e + f <= p.
    if (degree == 0 || 2 * degree > p + f) return std::nullopt;

    // Chien search over the codeword's own positions, from its first byte on: term i of Λ(X^-1)
    // is λ_i·X^-i, and from one byte to the next X^-1 grows by α, so each term by α^i, eight
    // terms at a time as in the syndromes. λ_0 is 1.
    std::array<std::uint8_t, kMaxCodeword> sums;
    for (std::size_t pos = 0; pos < n; ++pos) sums[pos] = 1;
    const unsigned first_inverse = kOrder - static_cast<unsigned>(n - 1);  // log X^-1 at byte 0
    for (std::size_t first = 1; first <= degree; first += kLanes) {
        const auto* times_root = &kRootProducts.by[first];
        std::array<std::uint8_t, kLanes> v{};
        for (std::size_t l = 0; l < kLanes && first + l <= degree; ++l)
            v[l] = Mul(lambda[first + l], Pow((first + l) * first_inverse));
        for (std::size_t pos = 0; pos < n; ++pos) {
            std::uint8_t sum = 0;
            Each<kLanes>([&](std::size_t l) {
                sum ^= v[l];
                v[l] = times_root[l][v[l]];
            });
            sums[pos] ^= sum;
        }
    }
    // A polynomial of this degree has no more roots than that.
    std::array<std::size_t, kMaxParity> power{};  // k of X = α^k at each root
    std::size_t found = 0;
    for (std::size_t pos = 0; pos < n && found < degree; ++pos)
        if (sums[pos] == 0) power[found++] = n - 1 - pos;
    if (found != degree) return std::nullopt;  // roots outside the codeword: beyond repair

    // Forney: with the first root α^0, the value at X is X·Ω(X^-1) / Λ'(X^-1), where
    // Ω = S·Λ mod x^p; both sums in logarithms, the power of X^-1 kept from term to term.
    std::array<unsigned, kMaxParity> omega_log{};
    for (std::size_t i = 0; i < p; ++i) {
        std::uint8_t omega = 0;
        for (std::size_t j = 0; j <= i && j <= degree; ++j) omega ^= Mul(lambda[j], s[i - j]);
        omega_log[i] = kField.log[omega];
    }
    std::array<std::uint8_t, kMaxParity> value{};
    for (std::size_t r = 0; r < found; ++r) {
        const unsigned inverse = AddLogs(kOrder - static_cast<unsigned>(power[r]), 0);  // log X^-1
        std::uint8_t num = 0;
        unsigned x = 0;  // log X^-i
        for (std::size_t i = 0; i < p; ++i, x = AddLogs(x, inverse)) num ^= kField.exp[omega_log[i] + x];
        const unsigned inverse_squared = AddLogs(inverse, inverse);
        std::uint8_t den = 0;
        x = 0;
        for (std::size_t i = 1; i <= degree; i += 2, x = AddLogs(x, inverse_squared))
            den ^= kField.exp[kField.log[lambda[i]] + x];
        if (den == 0) return std::nullopt;
        value[r] = Mul(Div(num, den), Pow(power[r]));
    }
    std::size_t changed = 0;
    for (std::size_t r = 0; r < found; ++r) {
        codeword[n - 1 - power[r]] ^= value[r];
        if (value[r]) ++changed;
    }
    return changed;
}

}  // namespace proto::rs
