// Coded frames: a frame with Reed–Solomon parity (reed_solomon.h), which the receiver repairs
// instead of asking for it again. Only on a link that agreed on it (kCapFec).
//
//   0  2  sync 0xCA 0xD5
//   2  17 header codeword: type, tag, seq (4), payload length n (2), parity bytes p of the
//         body's codewords (1 to 32), then 8 parity bytes of its own
//   19 .. body: the payload and its CRC-32 (n + 4 bytes) cut into c = ceil((n + 4) / (255 - p))
//         codewords of near-equal length (the first (n + 4) mod c one byte longer), each with p
//         parity bytes, sent interleaved: byte i of every codeword in turn, so a burst of b bytes
//         costs each codeword at most ceil(b / c) of them.
//
// A receiver repairs up to 4 bad header bytes and p / 2 bad bytes a body codeword; the
// payload's CRC-32 still decides whether the frame is whole.
#pragma once

#include "protocol/frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace proto {

// Appends the frame coded with parity (1 to kMaxFrameParity) bytes a body codeword; throws
// std::length_error for a payload over kMaxPayload or a parity out of range.
void AppendCodedFrame(const Frame& frame, std::size_t parity, std::vector<std::uint8_t>& out);

// What a receiver makes of the bytes from a coded sync on.
struct CodedHeader {
    Frame frame;  // type, tag and seq
    std::size_t payload_size = 0;
    std::size_t parity = 0;
    std::size_t repaired = 0;  // header bytes repaired
    std::size_t Size() const { return CodedFrameSize(payload_size, parity); }
};
// The header of the coded frame that begins at at[0] (at least kCodedHeaderSize bytes), or
// nothing when it is beyond repair or names no frame a sender may send.
std::optional<CodedHeader> ReadCodedHeader(std::span<const std::uint8_t> at);

struct CodedBody {
    Frame frame;
    std::size_t repaired = 0;  // body bytes repaired
};
// The frame whose header is header and whose bytes (header.Size() of them) begin at at[0],
// repaired; nothing when a codeword is beyond repair or the payload's CRC-32 fails.
std::optional<CodedBody> ReadCodedBody(const CodedHeader& header, std::span<const std::uint8_t> at);

}  // namespace proto
