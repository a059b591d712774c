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

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace proto {

// Milliseconds on any monotonic clock: the codec and the streams never read a clock; their
// callers pass the time.
using Millis = std::int64_t;

// A clock's reading in those milliseconds.
template <class TimePoint>
constexpr Millis ToMillis(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

inline constexpr std::uint8_t kSync0 = 0xCA;
inline constexpr std::uint8_t kSync1 = 0xDD;
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kTrailerSize = 4;
inline constexpr std::size_t kFrameOverhead = kHeaderSize + kTrailerSize;
// File data per frame at most, and the largest payload of any frame (data, its stream check
// and room for the largest control message).
inline constexpr std::size_t kMaxChunk = 4096;
// The most data a compressed frame stands for on a link that agreed on long frames: its size on
// the line stays within kMaxChunk, and a receiver still never expands one beyond this.
inline constexpr std::size_t kMaxLongChunk = 16384;
inline constexpr std::size_t kMaxPayload = 4160;
inline constexpr std::size_t kMaxFrameSize = kFrameOverhead + kMaxPayload;

// Coded frames (coded_frame.h): their sync, their header, how strong their codes may be, and so
// how large they may be.
inline constexpr std::uint8_t kCodedSync1 = 0xD5;
inline constexpr std::size_t kCodedHeaderData = 9;
inline constexpr std::size_t kCodedHeaderParity = 8;
inline constexpr std::size_t kCodedHeaderSize = 2 + kCodedHeaderData + kCodedHeaderParity;
// The strongest body code: what one codeword may spend on parity, and so on repair.
inline constexpr std::size_t kMaxFrameParity = 32;

// How many codewords carry a body of payload_size bytes with parity bytes each.
constexpr std::size_t CodewordsOf(std::size_t payload_size, std::size_t parity) {
    const std::size_t most = 255 - parity;
    return (payload_size + kTrailerSize + most - 1) / most;
}
inline constexpr std::size_t kMaxCodewords = CodewordsOf(kMaxPayload, kMaxFrameParity);
// A coded body may carry a mark after every so many of its bytes and after its last, so that a
// receiver that lost or gained a character finds its place again (coded_frame.h): 0 for none,
// or one of these, by its index in the header. kEndMarkOnly, longer than any body, marks its
// end alone: the receiver then finds where in the body the slip fell (on a link that agreed
// on kCapSlipSearch; the index stood for 128, which no sender sent).
inline constexpr std::size_t kEndMarkOnly = 1u << 16;
inline constexpr std::size_t kMarkSpacings[] = {0, 32, 64, kEndMarkOnly};
inline constexpr std::size_t kMinMarkSpacing = 32;
// The bytes of a coded body on the line: the payload, its CRC-32 and the parity, then the marks.
constexpr std::size_t CodedBodySize(std::size_t payload_size, std::size_t parity) {
    return payload_size + kTrailerSize + CodewordsOf(payload_size, parity) * parity;
}
constexpr std::size_t MarksOf(std::size_t body_size, std::size_t mark_spacing) {
    return mark_spacing ? (body_size + mark_spacing - 1) / mark_spacing : 0;
}
// The bytes a coded frame of payload_size bytes with parity bytes a codeword and a mark every
// mark_spacing bytes of its body takes on the line.
constexpr std::size_t CodedFrameSize(std::size_t payload_size, std::size_t parity,
                                     std::size_t mark_spacing = 0) {
    const std::size_t body = CodedBodySize(payload_size, parity);
    return kCodedHeaderSize + body + MarksOf(body, mark_spacing);
}
inline constexpr std::size_t kMaxCodedFrameSize =
    CodedFrameSize(kMaxPayload, kMaxFrameParity, kMinMarkSpacing);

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

// A sender puts a frame's bytes on the line back to back, so a line quiet inside a frame for
// longer than this has lost the rest of it (a cut, a cable pulled). The bound is what the
// gaps a sound line still shows need: a busy PC that is late refilling its port, a USB
// adapter that hands bytes over in packets every few milliseconds (16 ms by default on common
// adapters), a pseudo-terminal's scheduling; plus four characters of 12 bits (the longest
// character: 8 data bits, parity, 2 stop bits) at the line rate, which at 110 baud alone take
// about 436 ms.
inline constexpr Millis kFrameGapSlack = 50;
constexpr Millis FrameGapLimit(unsigned baud) {
    return kFrameGapSlack + (4 * 12 * 1000 + baud - 1) / baud;
}
// For a receiver that does not know the rate: the slowest rate's bound holds at every rate.
inline constexpr Millis kAnyRateFrameGapLimit = FrameGapLimit(110);

// Bytes in, frames out. Holds at most kMaxFrameSize bytes between calls whatever it is fed
// (kMaxCodedFrameSize once it takes coded frames); garbage, cut frames and corrupted frames are
// skipped and counted.
//
// A frame begun and left unfinished is given up when the receiver finds the line quiet for the
// gap limit or longer since the last bytes came (LineQuiet): the decoder then looks for
// frames again from the byte after that frame's sync, so good frames that arrived inside what
// it took for the rest of the cut frame are found. Only a read that finds nothing waiting
// proves the line quiet: bytes that waited while the receiver was busy arrive late, never
// early, so a late reader never gives up a frame whose rest was on its way.
class FrameDecoder {
public:
    explicit FrameDecoder(Millis gap_limit = kAnyRateFrameGapLimit) : gap_limit_(gap_limit) {}

    // Decodes what bytes complete and appends the good frames to out; now is when the bytes
    // were read (only LineQuiet uses it).
    void Feed(std::span<const std::uint8_t> bytes, std::vector<Frame>& out, Millis now = 0);
    // The receiver found nothing more waiting at now: gives up a frame begun if the line has
    // been quiet inside it for the gap limit or longer, and appends the good frames found in
    // its bytes to out.
    void LineQuiet(Millis now, std::vector<Frame>& out);
    // When LineQuiet would give up the frame begun if nothing comes first; nothing when no
    // frame is begun.
    std::optional<Millis> GivesUpAt() const;

    std::uint64_t DiscardedBytes() const { return discarded_; }
    std::uint64_t BadFrames() const { return bad_frames_; }       // header or payload check failed
    std::uint64_t AbandonedFrames() const { return abandoned_; }  // given up after a quiet gap
    std::size_t Buffered() const { return buffer_.size(); }
    void Reset();

    // Takes coded frames (coded_frame.h) besides plain ones: on a link that agreed on them.
    void TakeCoded(bool on);
    // Bytes on the line of the good frames so far, and how many of them were repaired.
    std::uint64_t GoodBytes() const { return good_bytes_; }
    std::uint64_t RepairedBytes() const { return repaired_; }
    // Of them, bytes at places erased after a slip: what the slips cost, not the line's noise.
    std::uint64_t ErasedBytes() const { return erased_; }
    // Marks of good coded frames found out of place: characters the line lost or gained.
    std::uint64_t Realigned() const { return realigned_; }
    // Coded frames whose body was decoded, and their bytes: the decoder's work. Each byte fed
    // allows two bytes of it (up to kDecodeCredit saved), so bytes made to look like frame after
    // frame inside one another cost no more than honest frames; a frame found when the credit
    // is spent is taken for bad.
    std::uint64_t BodyBytesDecoded() const { return body_decoded_; }
    static constexpr std::size_t kDecodeCredit = 4 * kMaxCodedFrameSize;

private:
    void Extract(std::vector<Frame>& out);
    // The coded frame whose sync is at at[0], of the held bytes from there: how many bytes it
    // took (0: none make a good frame there), or nothing while they are too few to tell.
    std::optional<std::size_t> ExtractCoded(const std::uint8_t* at, std::size_t held,
                                            std::vector<Frame>& out);
    void Drop(std::size_t count);

    Millis gap_limit_;
    Millis last_bytes_at_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t discarded_ = 0;
    std::uint64_t bad_frames_ = 0;
    std::uint64_t abandoned_ = 0;
    bool line_quiet_ = false;  // extracting after a quiet gap: no more bytes are coming
    bool coded_ = false;
    std::size_t capacity_ = kMaxFrameSize;
    std::size_t credit_ = kDecodeCredit;
    std::uint64_t good_bytes_ = 0;
    std::uint64_t repaired_ = 0;
    std::uint64_t erased_ = 0;
    std::uint64_t realigned_ = 0;
    std::uint64_t body_decoded_ = 0;
};

}  // namespace proto
