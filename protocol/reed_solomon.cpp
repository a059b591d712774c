#include "protocol/reed_solomon.h"

#include <array>
#include <bitset>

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

// Products by α^j for each root: a syndrome takes one look-up a byte.
struct RootProducts {
    std::array<std::array<std::uint8_t, 256>, kMaxParity> by{};
    constexpr RootProducts() {
        for (std::size_t j = 0; j < kMaxParity; ++j)
            for (unsigned v = 0; v < 256; ++v) by[j][v] = Mul(static_cast<std::uint8_t>(v), Pow(j));
    }
};
const RootProducts kRootProducts;

// S_j = c(α^j) for j below p by Horner's rule, eight roots at a time: their chains of
// look-ups are independent, so they overlap instead of waiting on one another. Returns whether
// all are 0.
constexpr std::size_t kLanes = 8;
static_assert(kMaxParity % kLanes == 0);
bool Syndromes(std::span<const std::uint8_t> codeword, std::size_t p,
               std::array<std::uint8_t, kMaxParity>& s) {
    std::uint8_t any = 0;
    for (std::size_t first = 0; first < p; first += kLanes) {
        const auto* times_root = &kRootProducts.by[first];
        std::array<std::uint8_t, kLanes> v{};
        for (const std::uint8_t c : codeword)
            for (std::size_t l = 0; l < kLanes; ++l) v[l] = times_root[l][v[l]] ^ c;
        for (std::size_t l = 0; l < kLanes && first + l < p; ++l) {
            s[first + l] = v[l];
            any |= v[l];
        }
    }
    return any == 0;
}

}  // namespace

void Encode(std::span<const std::uint8_t> data, std::span<std::uint8_t> parity) {
    const std::size_t p = parity.size();
    const Poly& g = kGenerators.of[p];
    // The remainder of data(x)·x^p divided by g(x), parity[0] its highest coefficient.
    for (auto& r : parity) r = 0;
    for (const std::uint8_t d : data) {
        const std::uint8_t feedback = d ^ parity[0];
        for (std::size_t i = 0; i + 1 < p; ++i) parity[i] = parity[i + 1] ^ Mul(feedback, g[p - 1 - i]);
        if (p) parity[p - 1] = Mul(feedback, g[0]);
    }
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

    std::array<std::uint8_t, kMaxParity> s{};
    if (Syndromes(codeword, p, s)) return 0;

    // The locator, begun with the erasures' own: byte i stands for X = α^(n-1-i).
    Poly lambda{};
    lambda[0] = 1;
    for (std::size_t e = 0; e < f; ++e) {
        const std::uint8_t x = Pow(n - 1 - erasures[e]);
        for (std::size_t j = e + 1; j > 0; --j) lambda[j] ^= Mul(x, lambda[j - 1]);
    }

    // Berlekamp–Massey from there: p - f steps of at most p + 1 terms each.
    Poly b = lambda;
    std::size_t length = f;
    for (std::size_t r = f + 1; r <= p; ++r) {
        std::uint8_t discrepancy = 0;
        for (std::size_t i = 0; i < r; ++i) discrepancy ^= Mul(lambda[i], s[r - 1 - i]);
        if (discrepancy == 0) {
            for (std::size_t i = p; i > 0; --i) b[i] = b[i - 1];
            b[0] = 0;
            continue;
        }
        Poly t = lambda;
        for (std::size_t i = 0; i < p; ++i) t[i + 1] ^= Mul(discrepancy, b[i]);
        if (2 * length <= r + f - 1) {
            length = r + f - length;
            for (std::size_t i = 0; i <= p; ++i) b[i] = Div(lambda[i], discrepancy);
        } else {
            for (std::size_t i = p; i > 0; --i) b[i] = b[i - 1];
            b[0] = 0;
        }
        lambda = t;
    }
    std::size_t degree = 0;
    for (std::size_t i = 0; i <= p; ++i)
        if (lambda[i]) degree = i;
    // Errors e and erasures f within what p parity bytes correct: 2e + f <= p.
    if (degree == 0 || 2 * degree > p + f) return std::nullopt;

    // Chien search over the codeword's own positions, from its last byte (X = α^0) back: term i
    // is λ_i·X^-i, kept as its logarithm, which each step lowers by i. λ_0 is 1. A polynomial
    // of this degree has no more roots than that, so the search ends at the last.
    std::array<unsigned, kMaxParity> term_log{}, term_step{};
    std::size_t terms = 0;
    for (std::size_t i = 1; i <= degree; ++i) {
        if (!lambda[i]) continue;
        term_log[terms] = kField.log[lambda[i]];
        term_step[terms] = kOrder - static_cast<unsigned>(i);
        ++terms;
    }
    std::array<std::size_t, kMaxParity> power{};  // k of X = α^k at each root
    std::size_t found = 0;
    for (std::size_t k = 0; k < n && found < degree; ++k) {
        std::uint8_t sum = 1;
        for (std::size_t t = 0; t < terms; ++t) {
            sum ^= kField.exp[term_log[t]];
            term_log[t] = AddLogs(term_log[t], term_step[t]);
        }
        if (sum == 0) power[found++] = k;
    }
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
