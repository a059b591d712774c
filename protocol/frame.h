// Frames: the unit on the line. A frame is a 12-byte header with a check of its own, a payload
// and the payload's CRC-32. The header's own check means a corrupted length is caught before
// the decoder waits for a payload that never belonged to it; resynchronisation then goes on
// from the byte after the bad sync.
//
//   0  2  sync 0xCA 0xDD
//   2  1  type (MessageType)
//   3  1  tag (stream tag for file data and acknowledgements, else 0)
//   4  4  seq, little-endian (request id, or frame number within a stream)
//   8  2  payload length n, little-endian, at most kMaxPayload
//  10  2  header check: low 16 bits of the CRC-32 of bytes 0-9, little-endian
//  12  n  payload
//  12+n 4 CRC-32 of the payload, little-endian
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace proto {

inline constexpr std::uint8_t kSync0 = 0xCA;
inline constexpr std::uint8_t kSync1 = 0xDD;
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kTrailerSize = 4;
inline constexpr std::size_t kFrameOverhead = kHeaderSize + kTrailerSize;
// File data per frame at most, and the largest payload of any frame (data, its stream check
// and room for the largest control message).
inline constexpr std::size_t kMaxChunk = 4096;
inline constexpr std::size_t kMaxPayload = 4160;
inline constexpr std::size_t kMaxFrameSize = kFrameOverhead + kMaxPayload;

struct Frame {
    std::uint8_t type = 0;
    std::uint8_t tag = 0;
    std::uint32_t seq = 0;
    std::vector<std::uint8_t> payload;

    bool operator==(const Frame&) const = default;
};

// CRC-32 as zlib computes it (the polynomial of Ethernet and ZIP), continued from crc.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// Appends the frame's bytes to out; throws std::length_error for a payload over kMaxPayload.
void AppendFrame(const Frame& frame, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> EncodeFrame(const Frame& frame);

// Bytes in, frames out. Holds at most kMaxFrameSize bytes between calls whatever it is fed;
// garbage, cut frames and corrupted frames are skipped and counted.
class FrameDecoder {
public:
    // Decodes what bytes complete and appends the good frames to out.
    void Feed(std::span<const std::uint8_t> bytes, std::vector<Frame>& out);

    std::uint64_t DiscardedBytes() const { return discarded_; }
    std::uint64_t BadFrames() const { return bad_frames_; }  // header or payload check failed
    std::size_t Buffered() const { return buffer_.size(); }
    void Reset();

private:
    void Extract(std::vector<Frame>& out);
    void Drop(std::size_t count);

    std::vector<std::uint8_t> buffer_;
    std::uint64_t discarded_ = 0;
    std::uint64_t bad_frames_ = 0;
};

}  // namespace proto
