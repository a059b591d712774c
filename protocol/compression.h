// Stream data compressed on the line. A stream's frames are one zstd stream, flushed at the end
// of every frame: a frame's data comes out whole once the frames before it are in, and it may
// refer to what those frames carried (a scan log repeats its article numbers far more often
// than a single frame shows). A frame that compression would not make smaller goes as it is,
// and both ends then begin a new zstd frame: random data costs nothing but the attempt.
//
// Memory stays bounded on both ends: history is at most kCompressionWindow bytes, and a frame
// never stands for more data than the receiver takes from one (kMaxChunk, or kMaxLongChunk on a
// link that agreed on long frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace proto {

// zstd's level: the level changes what the sender spends, never what the receiver does.
inline constexpr int kCompressionLevel = 9;
// log2 of the history a frame may refer to: a decoder needs about 2.3 times this in memory.
inline constexpr int kCompressionWindowLog = 17;
inline constexpr std::size_t kCompressionWindow = std::size_t{1} << kCompressionWindowLog;

// False in a build without zstd (the Windows library): its Deflater never compresses, its
// Inflater takes no compressed frame, and a link must not offer compression.
bool CompressionBuilt();

class Deflater {
public:
    Deflater();
    ~Deflater();
    Deflater(Deflater&&) noexcept;
    Deflater& operator=(Deflater&&) noexcept;

    // The bytes compressed after those before them, when that is at least 3 bytes smaller
    // (room for the size a compressed frame states); otherwise nothing, and the next
    // compressed frame starts afresh, as the receiver does after a plain frame.
    std::optional<std::vector<std::uint8_t>> Compress(std::span<const std::uint8_t> bytes);
    // What was compressed last goes as it is after all: the next compressed frame starts
    // afresh, as the receiver does after a plain frame.
    void Restart();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(Inflater&&) noexcept;
    Inflater& operator=(Inflater&&) noexcept;

    // The data of a compressed frame, which states it stands for exactly size bytes; nothing
    // when the frame is malformed, needs more history than kCompressionWindow, or comes out at
    // any other size (no more than size + 1 bytes are ever produced).
    std::optional<std::vector<std::uint8_t>> Expand(std::span<const std::uint8_t> compressed,
                                                    std::size_t size);
    // A plain frame came: the next compressed frame begins a new zstd frame.
    void Restart();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace proto
