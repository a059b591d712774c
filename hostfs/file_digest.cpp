/*
 * Computes the same digest from three kinds of source: bytes in memory, a stream and an open file.
 * The last two feed the hasher through a fixed buffer, so memory use does not grow with the
 * length, and how the input is cut into pieces does not change the result.
 */
#include "hostfs/file_digest.h"

#include <algorithm>
#include <cerrno>
#include <vector>

// Header-only: the functions are compiled in here, so no library is linked (nor needed beside
// the Windows DLL).
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace hostfs {
namespace {

constexpr std::size_t kPiece = 256 * 1024;

// XXH3-128 over pieces fed in order.
class Hasher {
public:
    Hasher() {
        XXH3_INITSTATE(&state_);
        XXH3_128bits_reset(&state_);
    }
    void Add(const void* bytes, std::size_t size) { XXH3_128bits_update(&state_, bytes, size); }
    Digest Final() const {
        XXH128_canonical_t canonical;
        // The raw hash is two integers laid out in the machine's byte order; the canonical form
        // gives the same bytes on every host.
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&state_));
        Digest digest;
        std::copy(std::begin(canonical.digest), std::end(canonical.digest), digest.begin());
        return digest;
    }

private:
    XXH3_state_t state_;
};

}  // namespace

Digest DigestOf(std::span<const std::uint8_t> bytes) {
    Hasher hasher;
    hasher.Add(bytes.data(), bytes.size());
    return hasher.Final();
}

std::optional<Digest> DigestOf(std::istream& in, std::uint64_t bytes) {
    std::vector<char> piece(kPiece);
    Hasher hasher;
    while (bytes > 0) {
        const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(bytes, piece.size()));
        in.read(piece.data(), n);
        // A short read means the stream ended or failed before the promised length.
        if (in.gcount() != n) return std::nullopt;
        hasher.Add(piece.data(), static_cast<std::size_t>(n));
        bytes -= static_cast<std::uint64_t>(n);
    }
    return hasher.Final();
}

caddis::Result<Digest> DigestOf(native::File& file, std::uint64_t bytes) {
    std::vector<std::uint8_t> piece(kPiece);
    Hasher hasher;
    for (std::uint64_t at = 0; at < bytes;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - at, kPiece));
        const auto read = file.ReadAt(at, piece.data(), want);
        if (!read) return read.Error();
        const std::size_t n = *read;
        // A short read is fine, as the loop goes on from at, but zero bytes would repeat the same
        // read forever.
        if (n == 0) return caddis::Failure{EIO, "the file ends early"};
        hasher.Add(piece.data(), static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return hasher.Final();
}

}  // namespace hostfs
