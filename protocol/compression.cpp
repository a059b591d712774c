/*
 * Packs stream data into flushed zstd output and unpacks it again, each direction keeping one zstd
 * context alive between calls so that later data can refer to earlier data. Both sides must
 * therefore see the same frames in the same order, and a restart on one has to be matched on the
 * other before the next compressed frame. Setup failures throw, while a frame that cannot be
 * packed or unpacked comes back as nothing.
 */
#include "protocol/compression.h"

#include <zstd.h>

#include <stdexcept>

namespace proto {
namespace {

struct FreeCCtx {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct FreeDCtx {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

void Check(std::size_t result) {
    if (ZSTD_isError(result)) throw std::runtime_error(ZSTD_getErrorName(result));
}

}  // namespace

bool CompressionBuilt() { return true; }

struct Deflater::Context {
    std::unique_ptr<ZSTD_CCtx, FreeCCtx> zstd{ZSTD_createCCtx()};
};

Deflater::Deflater() : context_(std::make_unique<Context>()) {
    if (!context_->zstd) throw std::bad_alloc();
    ZSTD_CCtx* c = context_->zstd.get();
    Check(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kCompressionLevel));
    // Must not exceed the limit the Inflater sets, or its decoder would refuse the frames.
    Check(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, kCompressionWindowLog));
    // The stream's CRC-32 checks the data; zstd's own checksum would only cost bytes.
    Check(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 0));
}
Deflater::~Deflater() = default;
Deflater::Deflater(Deflater&&) noexcept = default;
Deflater& Deflater::operator=(Deflater&&) noexcept = default;

std::optional<std::vector<std::uint8_t>> Deflater::Compress(std::span<const std::uint8_t> bytes) {
    ZSTD_CCtx* c = context_->zstd.get();
    // The bound is for one whole compression call; the 32 bytes are headroom on top of it.
    std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()) + 32);
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    ZSTD_outBuffer to{out.data(), out.size(), 0};
    std::size_t left = 0;
    // A flush returns how many bytes it still holds back, so it repeats until that is 0 or the
    // buffer is full.
    do {
        left = ZSTD_compressStream2(c, &to, &in, ZSTD_e_flush);
    } while (!ZSTD_isError(left) && left != 0 && to.pos < to.size);
    // For 100 bytes in, 97 out is kept (99 < 100) and 98 is refused; empty input is always
    // refused.
    if (ZSTD_isError(left) || left != 0 || to.pos + 2 >= bytes.size()) {
        // The receiver never sees these bytes as history: both ends begin again.
        Restart();
        return std::nullopt;
    }
    out.resize(to.pos);
    return out;
}

// Resetting the session alone drops the history but keeps the level, window and checksum settings
// made in the constructor.
void Deflater::Restart() { ZSTD_CCtx_reset(context_->zstd.get(), ZSTD_reset_session_only); }

struct Inflater::Context {
    std::unique_ptr<ZSTD_DCtx, FreeDCtx> zstd{ZSTD_createDCtx()};
};

Inflater::Inflater() : context_(std::make_unique<Context>()) {
    if (!context_->zstd) throw std::bad_alloc();
    Check(ZSTD_DCtx_setParameter(context_->zstd.get(), ZSTD_d_windowLogMax, kCompressionWindowLog));
}
Inflater::~Inflater() = default;
Inflater::Inflater(Inflater&&) noexcept = default;
Inflater& Inflater::operator=(Inflater&&) noexcept = default;

std::optional<std::vector<std::uint8_t>> Inflater::Expand(std::span<const std::uint8_t> compressed,
                                                          std::size_t size) {
    ZSTD_DCtx* d = context_->zstd.get();
    // One byte more than stated: output that fills it has expanded beyond what the frame says.
    std::vector<std::uint8_t> out(size + 1);
    ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
    ZSTD_outBuffer to{out.data(), out.size(), 0};
    // Input may be used up while output is still buffered inside zstd, so only a call that moves
    // neither position ends the loop.
    for (;;) {
        const std::size_t in_before = in.pos, out_before = to.pos;
        const std::size_t result = ZSTD_decompressStream(d, &to, &in);
        if (ZSTD_isError(result) || to.pos > size) return std::nullopt;
        if (in.pos == in_before && to.pos == out_before) break;  // all that this frame holds
    }
    if (in.pos != in.size || to.pos != size) return std::nullopt;
    out.resize(size);
    return out;
}

void Inflater::Restart() { ZSTD_DCtx_reset(context_->zstd.get(), ZSTD_reset_session_only); }

}  // namespace proto
