// A Reed–Solomon decoder written the plain way, for checking proto::rs::Decode against: products
// by shifts, powers by repeated products, every polynomial evaluated term by term at every place
// of the codeword. Slow, but with nothing in common with the codec's tables and shortcuts. It
// decides as the codec documents: errors e and erasures f are repaired when Berlekamp–Massey's
// locator has degree d with 2d <= p + f and d distinct roots among the codeword's places, and
// refused otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace plain_rs {

// Same contract as proto::rs::Decode: corrects codeword in place and returns how many bytes
// changed, or nothing (leaving it as it was).
std::optional<std::size_t> Decode(std::vector<std::uint8_t>& codeword, std::size_t parity,
                                  const std::vector<std::size_t>& erasures);

}  // namespace plain_rs
