#include "protocol/reed_solomon.h"

#include <array>
#include <bitset>

namespace proto::rs {
namespace {

constexpr unsigned kFieldPolynomial = 0x11d;
constexpr unsigned kOrder = 255;  // nonzero elements of the field

struct Field {
    // exp_ twice over, so that a sum of two logarithms needs no reduction.
    std::array<std::uint8_t, 2 * kOrder> exp{};
    std::array<unsigned, 256> log{};
    constexpr Field() {
        unsigned x = 1;
        for (unsigned i = 0; i < kOrder; ++i) {
            exp[i] = exp[i + kOrder] = static_cast<std::uint8_t>(x);
            log[x] = i;
            x <<= 1;
            if (x & 0x100) x ^= kFieldPolynomial;
        }
    }
};
constexpr Field kField;

constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return kField.exp[kField.log[a] + kField.log[b]];
}
constexpr std::uint8_t Div(std::uint8_t a, std::uint8_t b) {  // b != 0
    if (a == 0) return 0;
    return kField.exp[kField.log[a] + kOrder - kField.log[b]];
}
// α^k for any k >= 0.
constexpr std::uint8_t Pow(std::size_t k) { return kField.exp[k % kOrder]; }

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

    // Syndromes S_j = c(α^j).
    std::array<std::uint8_t, kMaxParity> s{};
    bool clean = true;
    for (std::size_t j = 0; j < p; ++j) {
        const auto& times_root = kRootProducts.by[j];
        std::uint8_t v = 0;
        for (const std::uint8_t c : codeword) v = times_root[v] ^ c;
        s[j] = v;
        clean = clean && v == 0;
    }
    if (clean) return 0;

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

    // Chien search over the codeword's own positions: term i of reg is λ_i·X^-i.
    Poly reg = lambda;
    std::array<std::size_t, kMaxParity> where{};
    std::array<std::size_t, kMaxParity> power{};  // k of X = α^k at each root
    std::size_t found = 0;
    for (std::size_t k = 0; k < n; ++k) {
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i <= degree; ++i) sum ^= reg[i];
        if (sum == 0) {
            if (found == degree) return std::nullopt;
            where[found] = n - 1 - k;
            power[found] = k;
            ++found;
        }
        for (std::size_t i = 1; i <= degree; ++i) reg[i] = Mul(reg[i], Pow(kOrder - i));
    }
    if (found != degree) return std::nullopt;  // roots outside the codeword: beyond repair

    // Forney: with the first root α^0, the value at X is X·Ω(X^-1) / Λ'(X^-1), where
    // Ω = S·Λ mod x^p.
    Poly omega{};
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j <= i && j <= degree; ++j) omega[i] ^= Mul(lambda[j], s[i - j]);
    std::array<std::uint8_t, kMaxParity> value{};
    for (std::size_t r = 0; r < found; ++r) {
        const std::size_t inverse = kOrder - power[r] % kOrder;  // log of X^-1
        std::uint8_t num = 0;
        for (std::size_t i = 0; i < p; ++i) num ^= Mul(omega[i], Pow(i * inverse));
        std::uint8_t den = 0;
        for (std::size_t i = 1; i <= degree; i += 2) den ^= Mul(lambda[i], Pow((i - 1) * inverse));
        if (den == 0) return std::nullopt;
        value[r] = Mul(Div(num, den), Pow(power[r]));
    }
    std::size_t changed = 0;
    for (std::size_t r = 0; r < found; ++r) {
        codeword[where[r]] ^= value[r];
        if (value[r]) ++changed;
    }
    return changed;
}

}  // namespace proto::rs
