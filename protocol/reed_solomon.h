// Reed–Solomon codes over GF(2^8), for repairing frames instead of sending them again.
//
// The field is built on x^8 + x^4 + x^3 + x^2 + 1 (0x11d); a code with p parity bytes has the
// generator polynomial whose roots are α^0 … α^(p-1), α = x. A codeword is k data bytes then
// p parity bytes, the first data byte the highest power, shortened to any length up to 255.
// These are the codewords of the general-purpose codec of Phil Karn's libfec set up as
// init_rs_char(8, 0x11d, 0, 1, p, 255 - n) (our tests compare the two).
//
// Decoding corrects e errors and f erasures (bytes known to be bad) whenever 2e + f <= p. Its
// work is bounded by the codeword's length and p: syndromes (from the codeword's remainder by
// the generator), Berlekamp–Massey, a Chien search over the codeword's own positions and
// Forney's values, with no loop a byte's value can lengthen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace proto::rs {

inline constexpr std::size_t kMaxCodeword = 255;
inline constexpr std::size_t kMaxParity = 64;

// Writes the parity.size() parity bytes of data; data.size() + parity.size() <= kMaxCodeword,
// parity.size() <= kMaxParity.
void Encode(std::span<const std::uint8_t> data, std::span<std::uint8_t> parity);

// Corrects codeword (data then parity bytes of a code with parity bytes) in place. erasures are
// positions in codeword known to be bad, each once. Returns how many bytes it changed, or
// nothing when the codeword cannot be corrected (it is then left as it was).
std::optional<std::size_t> Decode(std::span<std::uint8_t> codeword, std::size_t parity,
                                  std::span<const std::size_t> erasures = {});

// byte · α^power: a byte's term in a codeword's value at α, the byte power places before the
// codeword's end. A codeword's values at α^0 (the xor of its bytes) and α are both 0, so a
// receiver can tell cheaply, byte by byte, whether bytes it moves about make one.
std::uint8_t TimesPowerOfAlpha(std::uint8_t byte, std::size_t power);

}  // namespace proto::rs
