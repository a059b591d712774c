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
// word's low byte; each byte raises them a degree and adds the row of the feedback byte, the
// low p coefficients of feedback·g(x). A byte so costs a look-up and a few operations a word
// instead of p products. The packing is arithmetic, so the byte order of the machine is not.
constexpr std::size_t kWords = kMaxParity / 8;
static_assert(kWords == 8, "ShiftIn's cases");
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

// Coefficient x^(p-1-i) of r at out[i].
void Unpack(const Register& r, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(r[i / 8] >> (8 * (i % 8)));
}

using Syndromes = std::array<std::uint8_t, kMaxParity>;
using Logs = std::array<unsigned, kMaxParity + 1>;

Logs LogsOf(std::span<const std::uint8_t> values) {
    Logs logs{};
    for (std::size_t i = 0; i < values.size(); ++i) logs[i] = kField.log[values[i]];
    return logs;
}
using Places = std::array<std::size_t, kMaxParity>;  // k of X = α^k, byte n-1-k of a codeword

// S_j = r(α^j) for j below p by Horner's rule over r's coefficients (the highest first), eight
// roots at a time: their chains of look-ups are independent, so they overlap instead of waiting
// on one another. Returns whether all are 0.
constexpr std::size_t kLanes = 8;
static_assert(kMaxParity % kLanes == 0);
bool HornerAtRoots(std::span<const std::uint8_t> r, std::size_t p, Syndromes& s) {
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

// S_j = c(α^j) for j below p. They are those of c's remainder by the generator, whose roots
// they are: the remainder of its data, as Encode makes it, plus its parity. Returns whether all
// are 0.
bool SyndromesOf(std::span<const std::uint8_t> codeword, std::size_t p, Syndromes& s) {
    const std::size_t n = codeword.size();
    Register r{};
    ShiftIn(r, p, codeword.first(n - p));
    std::array<std::uint8_t, kMaxParity> remainder{};
    Unpack(r, {remainder.data(), p});
    for (std::size_t i = 0; i < p; ++i) remainder[i] ^= codeword[n - p + i];
    return HornerAtRoots({remainder.data(), p}, p, s);
}

// The error locator Λ by Berlekamp–Massey, begun with the locator of the f erased places: p - f
// steps, each over the coefficients that can be nonzero (none above lambda_top in lambda, none
// above b_top in b).
Poly Locator(const Logs& s_log, std::size_t p, const Places& erased, std::size_t f) {
    Poly lambda{};
    lambda[0] = 1;
    for (std::size_t e = 0; e < f; ++e) {
        const std::uint8_t x = Pow(erased[e]);
        for (std::size_t j = e + 1; j > 0; --j) lambda[j] ^= Mul(x, lambda[j - 1]);
    }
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
        for (std::size_t i = 0; i <= std::min(r - 1, lambda_top); ++i)
            discrepancy ^= kField.exp[kField.log[lambda[i]] + s_log[r - 1 - i]];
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
    return lambda;
}

// The roots of Λ(X^-1) among a codeword's n places, at most degree of them, in roots; returns
// how many. Λ(X^-1) = 0 where X^d·Λ(X^-1) = Σ λ_(d-j)·X^j = 0: from the last byte (X = α^0) on
// toward the first, X grows by α and term j by α^j, eight terms at a time as in the syndromes,
// and a stretch of places at a time so that the search ends at the last root it can have.
std::size_t ChienSearch(const Poly& lambda, std::size_t degree, std::size_t n, Places& roots) {
    constexpr std::size_t kStretch = 32;
    constexpr std::size_t kBlocks = kMaxParity / kLanes;
    std::array<std::array<std::uint8_t, kLanes>, kBlocks> terms{};  // term j = 1 + 8·block + lane
    for (std::size_t j = 1; j <= degree; ++j) terms[(j - 1) / kLanes][(j - 1) % kLanes] = lambda[degree - j];
    const std::size_t blocks = (degree + kLanes - 1) / kLanes;
    std::size_t found = 0;
    for (std::size_t start = 0; start < n && found < degree; start += kStretch) {
        const std::size_t end = std::min(n, start + kStretch);
        std::array<std::uint8_t, kStretch> sums;
        sums.fill(lambda[degree]);  // term 0
        for (std::size_t block = 0; block < blocks; ++block) {
            const auto* times_root = &kRootProducts.by[1 + block * kLanes];
            auto v = terms[block];
            for (std::size_t k = start; k < end; ++k) {
                std::uint8_t sum = 0;
                Each<kLanes>([&](std::size_t l) {
                    sum ^= v[l];
                    v[l] = times_root[l][v[l]];
                });
                sums[k - start] ^= sum;
            }
            terms[block] = v;
        }
        for (std::size_t k = start; k < end && found < degree; ++k)
            if (sums[k - start] == 0) roots[found++] = k;
    }
    return found;
}

// Forney's value at each root: with the first root α^0, X·Ω(X^-1) / Λ'(X^-1) where
// Ω = S·Λ mod x^p, both sums in logarithms, the power of X^-1 kept from term to term. False
// when Λ' vanishes at one.
bool ErrorValues(const Logs& s_log, std::size_t p, const Poly& lambda, std::size_t degree,
                 const Places& roots, std::array<std::uint8_t, kMaxParity>& values) {
    const Logs lambda_log = LogsOf({lambda.data(), degree + 1});
    std::array<unsigned, kMaxParity> omega_log{};
    std::size_t omega_terms = 0;
    for (std::size_t i = 0; i < p; ++i) {
        std::uint8_t omega = 0;
        for (std::size_t j = 0; j <= i && j <= degree; ++j) omega ^= kField.exp[lambda_log[j] + s_log[i - j]];
        omega_log[i] = kField.log[omega];
        if (omega) omega_terms = i + 1;
    }
    for (std::size_t r = 0; r < degree; ++r) {
        const unsigned inverse = AddLogs(kOrder - static_cast<unsigned>(roots[r]), 0);  // log X^-1
        std::uint8_t num = 0;
        unsigned x = 0;  // log X^-i
        for (std::size_t i = 0; i < omega_terms; ++i, x = AddLogs(x, inverse)) num ^= kField.exp[omega_log[i] + x];
        const unsigned inverse_squared = AddLogs(inverse, inverse);
        std::uint8_t den = 0;
        x = 0;
        for (std::size_t i = 1; i <= degree; i += 2, x = AddLogs(x, inverse_squared))
            den ^= kField.exp[lambda_log[i] + x];
        if (den == 0) return false;
        values[r] = Mul(Div(num, den), Pow(roots[r]));
    }
    return true;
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
    Places erased_places{};
    for (std::size_t e = 0; e < f; ++e) {
        const std::size_t pos = erasures[e];
        if (pos >= n || erased[pos]) return std::nullopt;
        erased[pos] = true;
        erased_places[e] = n - 1 - pos;
    }

    Syndromes s{};
    if (SyndromesOf(codeword, p, s)) return 0;
    const Logs s_log = LogsOf({s.data(), p});
    const Poly lambda = Locator(s_log, p, erased_places, f);
    std::size_t degree = 0;
    for (std::size_t i = 0; i <= p; ++i)
        if (lambda[i]) degree = i;
    // Errors e and erasures f within what p parity bytes correct: 2e + f <= p.
    if (degree == 0 || 2 * degree > p + f) return std::nullopt;
    Places roots{};
    // Roots outside the codeword, or fewer than the degree: beyond repair.
    if (ChienSearch(lambda, degree, n, roots) != degree) return std::nullopt;
    std::array<std::uint8_t, kMaxParity> values{};
    if (!ErrorValues(s_log, p, lambda, degree, roots, values)) return std::nullopt;

    std::size_t changed = 0;
    for (std::size_t r = 0; r < degree; ++r) {
        codeword[n - 1 - roots[r]] ^= values[r];
        if (values[r]) ++changed;
    }
    return changed;
}

std::uint8_t TimesPowerOfAlpha(std::uint8_t byte, std::size_t power) {
    return Mul(byte, Pow(power));
}

}  // namespace proto::rs
