/*
 * Decodes Reed-Solomon codewords over GF(256), repairing errors at unknown places together with
 * erasures at known ones. Decode computes syndromes, builds a locator polynomial from the
 * erasures, extends it by Berlekamp-Massey, searches for its roots and gets the values by Forney's
 * formula. The codeword is written only after all checks have passed, so a refusal leaves it as it
 * was.
 */
#include "tests/protocol/reed_solomon_plain_decoder.h"

#include <algorithm>
#include <set>

namespace plain_rs {
namespace {

using Poly = std::vector<std::uint8_t>;  // coefficient i of x^i

// Shift-and-add without carries. Mul(0x80, 2) shifts the top bit out, and 0x1d takes its place.
std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    for (; b; b >>= 1) {
        if (b & 1) product ^= a;
        a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1d : 0));  // x^8 = x^4+x^3+x^2+1
    }
    return product;
}
std::uint8_t Pow(std::uint8_t a, std::size_t k) {  // by squaring
    std::uint8_t power = 1;
    for (; k; k >>= 1, a = Mul(a, a))
        if (k & 1) power = Mul(power, a);
    return power;
}
// Gives 0 for 0, which has no inverse, so callers must rule zero out first.
std::uint8_t Inverse(std::uint8_t a) { return Pow(a, 254); }  // a^255 = 1

std::uint8_t Eval(const Poly& poly, std::uint8_t x) {
    std::uint8_t sum = 0;
    for (std::size_t i = poly.size(); i-- > 0;) sum = Mul(sum, x) ^ poly[i];
    return sum;
}
Poly TimesX(const Poly& poly) {
    Poly shifted(poly.size() + 1, 0);
    std::copy(poly.begin(), poly.end(), shifted.begin() + 1);
    return shifted;
}
Poly Add(Poly a, const Poly& b) {
    a.resize(std::max(a.size(), b.size()), 0);
    for (std::size_t i = 0; i < b.size(); ++i) a[i] ^= b[i];
    return a;
}
Poly Scale(Poly poly, std::uint8_t by) {
    for (auto& c : poly) c = Mul(c, by);
    return poly;
}
// Skips zeros at the top, which Add can leave behind; a zero polynomial also gives 0.
std::size_t Degree(const Poly& poly) {
    std::size_t degree = 0;
    for (std::size_t i = 0; i < poly.size(); ++i)
        if (poly[i]) degree = i;
    return degree;
}

}  // namespace

std::optional<std::size_t> Decode(std::vector<std::uint8_t>& codeword, std::size_t parity,
                                  const std::vector<std::size_t>& erasures) {
    const std::size_t n = codeword.size(), p = parity, f = erasures.size();
    // Powers of α repeat after 255, so in a longer codeword two bytes would share a place.
    if (n > 255 || p > 64 || p > n || f > p) return std::nullopt;
    // An erasure listed twice would give the locator a double root, and the count of roots below
    // would not match its degree.
    if (std::set<std::size_t>(erasures.begin(), erasures.end()).size() != f) return std::nullopt;
    if (std::any_of(erasures.begin(), erasures.end(), [&](std::size_t at) { return at >= n; }))
        return std::nullopt;

    // Byte i is the coefficient of x^(n-1-i); its place is X = α^(n-1-i), α = 2.
    const Poly received(codeword.rbegin(), codeword.rend());
    const auto place = [&](std::size_t i) { return Pow(2, n - 1 - i); };
    Poly s(p);
    for (std::size_t j = 0; j < p; ++j) s[j] = Eval(received, Pow(2, j));
    if (std::all_of(s.begin(), s.end(), [](std::uint8_t v) { return v == 0; })) return 0;

    Poly lambda{1};
    // Multiplies in a factor (1 + X·x) for each erasure, whose root is X^-1.
    for (const std::size_t at : erasures) lambda = Add(lambda, Scale(TimesX(lambda), place(at)));
    Poly b = lambda;
    std::size_t length = f;
    // The erasures use up the first f syndromes, so the search for errors starts at the next.
    for (std::size_t r = f + 1; r <= p; ++r) {
        std::uint8_t discrepancy = 0;
        for (std::size_t i = 0; i < std::min(r, lambda.size()); ++i) discrepancy ^= Mul(lambda[i], s[r - 1 - i]);
        if (discrepancy == 0) {
            b = TimesX(b);
            continue;
        }
        const Poly next = Add(lambda, Scale(TimesX(b), discrepancy));
        // With two erasures and p = 4, the first discrepancy comes at r = 3: 4 <= 4, so the length
        // grows to 5 - 2 = 3, room for one error. b must be taken from the old lambda, hence next
        // is kept apart until the end.
        if (2 * length <= r + f - 1) {
            length = r + f - length;
            b = Scale(lambda, Inverse(discrepancy));
        } else {
            b = TimesX(b);
        }
        lambda = next;
    }
    const std::size_t degree = Degree(lambda);
    // The degree is f + e for e errors, so this demands 2e + f <= p. With 16 parity bytes and 4
    // erasures, up to 6 errors pass.
    if (degree == 0 || 2 * degree > p + f) return std::nullopt;

    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < n; ++i)
        if (Eval(lambda, Inverse(place(i))) == 0) roots.push_back(i);
    // Roots at places outside a shortened codeword aren't found, so too few roots means the errors
    // can't be located.
    if (roots.size() != degree) return std::nullopt;

    // Forney: the value at X is X·Ω(X^-1) / Λ'(X^-1), Ω = S·Λ mod x^p.
    Poly omega(p, 0);
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j <= i && j < lambda.size(); ++j) omega[i] ^= Mul(lambda[j], s[i - j]);
    Poly derivative(lambda.size(), 0);
    // In this field a doubled term cancels to zero, so only odd powers survive the derivative.
    for (std::size_t i = 1; i < lambda.size(); i += 2) derivative[i - 1] = lambda[i];
    std::vector<std::uint8_t> values;
    for (const std::size_t i : roots) {
        const std::uint8_t x_inverse = Inverse(place(i));
        const std::uint8_t den = Eval(derivative, x_inverse);
        if (den == 0) return std::nullopt;
        values.push_back(Mul(Mul(place(i), Eval(omega, x_inverse)), Inverse(den)));
    }
    std::size_t changed = 0;
    for (std::size_t r = 0; r < roots.size(); ++r) {
        codeword[roots[r]] ^= values[r];
        // An erased byte may have been right already; its value is then 0 and it isn't counted.
        changed += values[r] != 0;
    }
    return changed;
}

}  // namespace plain_rs
