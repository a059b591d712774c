// Coded frames: a frame with Reed–Solomon parity (reed_solomon.h), which the receiver repairs
// instead of asking for it again. Only on a link that agreed on it (kCapFec).
//
//   0  2  sync 0xCA 0xD5
//   2  17 header codeword: type, tag, seq (4), payload length n (2), then a byte whose low six
//         bits are the parity bytes p of the body's codewords (1 to 32) and whose top two bits
//         index kMarkSpacings (the spacing K of the body's marks, 0 for none), then 8 parity
//         bytes of its own
//   19 .. body: the payload and its CRC-32 (n + 4 bytes) cut into c = ceil((n + 4) / (255 - p))
//         codewords of near-equal length (the first (n + 4) mod c one byte longer), each with p
//         parity bytes, sent interleaved: byte i of every codeword in turn, so a burst of b bytes
//         costs each codeword at most ceil(b / c) of them. With marks, a mark byte (0xFF) follows
//         every K bytes of it and its last byte.
//
// A receiver repairs up to 4 bad header bytes and p / 2 bad bytes a body codeword; the
// payload's CRC-32 still decides whether the frame is whole. A UART that slips out of step
// loses a character (and garbles a few), which shifts every byte after it: a receiver that
// finds a mark up to two places away from where it belongs takes its place from there on, and
// takes the bytes since the last mark it found in place for erasures, which cost the code half
// of what errors do.
//
// A body marked at its end alone (kEndMarkOnly) costs one byte a frame, and its receiver finds
// where the slip fell instead: of every place it might have fallen, the ones that leave the
// fewest codewords failing their checks (coded_frame.cpp), which it then takes for erasures,
// with the characters the slip lost. One slip a frame is found at a cost bounded by the body's
// length; a frame with two is lost.
#pragma once

#include "protocol/frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace proto {

// Appends the frame coded with parity (1 to kMaxFrameParity) bytes a body codeword and a mark
// every mark_spacing (one of kMarkSpacings) body bytes; throws std::length_error for a payload
// over kMaxPayload or a parity or spacing out of range.
void AppendCodedFrame(const Frame& frame, std::size_t parity, std::vector<std::uint8_t>& out,
                      std::size_t mark_spacing = 0);
inline constexpr std::uint8_t kMark = 0xFF;  // also what brings a UART that slipped back in step

// What a receiver makes of the bytes from a coded sync on.
struct CodedHeader {
    Frame frame;  // type, tag and seq
    std::size_t payload_size = 0;
    std::size_t parity = 0;
    std::size_t mark_spacing = 0;
    std::size_t repaired = 0;  // header bytes repaired
    // Its bytes on the line when none were lost or gained.
    std::size_t Size() const { return CodedFrameSize(payload_size, parity, mark_spacing); }
};
// The header of the coded frame that begins at at[0] (at least kCodedHeaderSize bytes), or
// nothing when it is beyond repair or names no frame a sender may send.
std::optional<CodedHeader> ReadCodedHeader(std::span<const std::uint8_t> at);

// The bytes of a coded body in line order, taken from the line at its marks' places.
struct CodedBodyBytes {
    std::vector<std::uint8_t> bytes;
    std::vector<bool> erased;    // bytes the receiver cannot vouch for: a mark moved after them
    std::size_t taken = 0;       // the frame's bytes on the line, as they came
    std::size_t realigned = 0;   // marks found out of place: characters lost or gained
    // A body marked at its end alone whose mark moved: the body as it came, as many bytes
    // shorter or longer than it as were lost or gained, for ReadCodedBody to place the slip in.
    std::optional<std::vector<std::uint8_t>> slipped;
};
// The body of the coded frame whose header is header, from the held bytes that begin at its
// sync; nothing while they are too few to tell where it ends. line_quiet: no more bytes are
// coming, so a last mark held before its place ends the frame (a body byte may be 0xFF too, so
// until then it may be one).
std::optional<CodedBodyBytes> GatherCodedBody(const CodedHeader& header,
                                              std::span<const std::uint8_t> held,
                                              bool line_quiet = false);

struct CodedBody {
    Frame frame;
    std::size_t repaired = 0;  // body bytes repaired, erasures among them
    std::size_t erased = 0;    // of them, bytes at erased places: what a slip cost, not noise
};
// The frame, repaired; nothing when a codeword is beyond repair or the payload's CRC-32 fails.
std::optional<CodedBody> ReadCodedBody(const CodedHeader& header, const CodedBodyBytes& body);

}  // namespace proto
