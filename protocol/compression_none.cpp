// Compression in a build without zstd: nothing is ever compressed and no compressed frame is
// taken. A link of such a build offers no compression in its handshake, so none arrives.
#include "protocol/compression.h"

namespace proto {

bool CompressionBuilt() { return false; }

struct Deflater::Context {};
Deflater::Deflater() = default;
Deflater::~Deflater() = default;
Deflater::Deflater(Deflater&&) noexcept = default;
Deflater& Deflater::operator=(Deflater&&) noexcept = default;

std::optional<std::vector<std::uint8_t>> Deflater::Compress(std::span<const std::uint8_t>) {
    return std::nullopt;
}

void Deflater::Restart() {}

struct Inflater::Context {};
Inflater::Inflater() = default;
Inflater::~Inflater() = default;
Inflater::Inflater(Inflater&&) noexcept = default;
Inflater& Inflater::operator=(Inflater&&) noexcept = default;

std::optional<std::vector<std::uint8_t>> Inflater::Expand(std::span<const std::uint8_t>,
                                                          std::size_t) {
    return std::nullopt;
}

void Inflater::Restart() {}

}  // namespace proto
