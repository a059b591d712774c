/*
 * Turns frames into line bytes and finds them again in a stream that may be cut or garbled. Feed
 * adds bytes to buffer_ in pieces that fit, and Extract takes whole frames out of it, sending
 * coded ones through ExtractCoded and leaving an unfinished frame at the front for the next call.
 * When the line goes quiet, LineQuiet gives up on what is still unfinished. A frame that fails a
 * check costs one byte, after which the search starts again.
 */
#include "protocol/frame.h"

#include "protocol/coded_frame.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace proto {
namespace {

void PutU16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t GetU16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t GetU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The low 16 bits of the CRC-32 over the header up to the check itself, so the other fields must
// be written first.
std::uint16_t HeaderCheck(const std::uint8_t* header) {
    return static_cast<std::uint16_t>(Crc32({header, kHeaderSize - 2}) & 0xFFFF);
}

}  // namespace

// crc is the result so far: taking pieces in order, each with the last result, gives the CRC of
// the whole, as RecordReader does. An empty span returns crc unchanged.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // zlib takes the length as uInt; feed huge spans in pieces.
    while (!bytes.empty()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(piece)));
        bytes = bytes.subspan(piece);
    }
    return crc;
}

void AppendFrame(const Frame& frame, std::vector<std::uint8_t>& out) {
    const std::size_t n = frame.payload.size();
    // Thrown before out is touched, so the caller's bytes stay as they were.
    if (n > kMaxPayload) throw std::length_error("frame payload over kMaxPayload");
    const std::size_t start = out.size();
    out.resize(start + kFrameOverhead + n);
    std::uint8_t* h = out.data() + start;
    h[0] = kSync0;
    h[1] = kSync1;
    h[2] = frame.type;
    h[3] = frame.tag;
    PutU32(h + 4, frame.seq);
    PutU16(h + 8, static_cast<std::uint16_t>(n));
    PutU16(h + 10, HeaderCheck(h));
    // An empty payload's data() may be null, which memcpy does not allow even for 0 bytes.
    if (n) std::memcpy(h + kHeaderSize, frame.payload.data(), n);
    PutU32(h + kHeaderSize + n, Crc32({frame.payload.data(), n}));
}

std::vector<std::uint8_t> EncodeFrame(const Frame& frame) {
    std::vector<std::uint8_t> out;
    AppendFrame(frame, out);
    return out;
}

void FrameDecoder::Reset() { buffer_.clear(); }

void FrameDecoder::TakeCoded(bool on) {
    coded_ = on;
    capacity_ = on ? kMaxCodedFrameSize : kMaxFrameSize;
    // Feed subtracts buffer_.size() from capacity_, which would wrap if more were held than the
    // new bound allows.
    if (buffer_.size() > capacity_) Reset();
}

void FrameDecoder::Feed(std::span<const std::uint8_t> bytes, std::vector<Frame>& out, Millis now) {
    if (!bytes.empty()) last_bytes_at_ = now;
    // Bytes that arrive earn twice their number in decoding credit, up to kDecodeCredit, and
    // ExtractCoded spends it by frame size. 100 bytes earn 200, so false starts inside garbage
    // cannot cause unbounded decoding.
    credit_ = static_cast<std::size_t>(
        std::min<std::uint64_t>(credit_ + 2 * static_cast<std::uint64_t>(bytes.size()), kDecodeCredit));
    // Take only what fits the bound, extract, repeat: the buffer never holds more than one
    // largest frame, so a flood of garbage costs no memory.
    while (!bytes.empty()) {
        // Extract must leave buffer_ below capacity_, or room is 0 and this loop does not end;
        // capacity_ therefore has to cover the largest frame Extract may wait for.
        const std::size_t room = capacity_ - buffer_.size();
        const std::size_t take = std::min(room, bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + take);
        bytes = bytes.subspan(take);
        Extract(out);
    }
}

void FrameDecoder::LineQuiet(Millis now, std::vector<Frame>& out) {
    // A gap of exactly gap_limit_ is enough, which matches the time GivesUpAt returns.
    if (buffer_.empty() || now - last_bytes_at_ < gap_limit_) return;
    // Every byte held came before the gap: a coded frame that lost characters may end at its
    // last mark held, and one that is still not complete is cut too: give up each in turn,
    // keeping the whole frames between them.
    line_quiet_ = true;
    Extract(out);
    while (!buffer_.empty()) {
        ++abandoned_;
        ++discarded_;
        // Dropping the first byte alone breaks up the unfinished frame and lets the search find
        // frames that its length had covered. Each turn shortens buffer_, so the loop ends.
        Drop(1);
        Extract(out);
    }
    line_quiet_ = false;
}

std::optional<Millis> FrameDecoder::GivesUpAt() const {
    if (buffer_.empty()) return std::nullopt;
    return last_bytes_at_ + gap_limit_;
}

void FrameDecoder::Drop(std::size_t count) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
}

// pos marks how far the buffer is dealt with. The bytes before it are erased once, at the end, so
// pointers into buffer_ stay valid during the loop.
void FrameDecoder::Extract(std::vector<Frame>& out) {
    std::size_t pos = 0;
    auto discard = [&](std::size_t count) {
        pos += count;
        discarded_ += count;
    };
    for (;;) {
        // Find the next sync pair.
        const std::uint8_t* base = buffer_.data();
        const std::size_t size = buffer_.size();
        std::size_t sync = pos;
        while (sync < size) {
            const void* hit = std::memchr(base + sync, kSync0, size - sync);
            if (!hit) {
                sync = size;
                break;
            }
            sync = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
            // A sync byte at the very end is kept, as its partner may come with the next bytes.
            if (sync + 1 >= size || base[sync + 1] == kSync1 ||
                (coded_ && base[sync + 1] == kCodedSync1))
                break;
            ++sync;
        }
        if (sync > pos) discard(sync - pos);
        if (size - pos < kHeaderSize) break;  // wait for the rest of the header

        const std::uint8_t* h = base + pos;
        if (h[1] == kCodedSync1) {
            const auto taken = ExtractCoded(h, size - pos, out);
            if (!taken) break;  // wait for the rest
            if (*taken == 0) {
                ++bad_frames_;
                discard(1);
            }
            pos += *taken;
            continue;
        }
        const std::size_t n = GetU16(h + 8);
        // The check comes before the length is used to wait, since a garbled length could hold up
        // the frames behind it.
        if (GetU16(h + 10) != HeaderCheck(h) || n > kMaxPayload) {
            ++bad_frames_;
            discard(1);
            continue;
        }
        if (size - pos < kFrameOverhead + n) break;  // wait for the payload
        const std::span<const std::uint8_t> payload{h + kHeaderSize, n};
        if (GetU32(h + kHeaderSize + n) != Crc32(payload)) {
            // A corrupted payload, or a cut frame whose length swallowed the next frame:
            // look again from the byte after this sync.
            ++bad_frames_;
            discard(1);
            continue;
        }
        Frame frame;
        frame.type = h[2];
        frame.tag = h[3];
        frame.seq = GetU32(h + 4);
        // The payload is copied out because Drop shifts the buffer below.
        frame.payload.assign(payload.begin(), payload.end());
        out.push_back(std::move(frame));
        pos += kFrameOverhead + n;
        good_bytes_ += kFrameOverhead + n;
    }
    Drop(pos);
}

// Returns nothing to wait for more bytes, 0 when no frame can be read at this place, and otherwise
// the number of held bytes the frame took.
std::optional<std::size_t> FrameDecoder::ExtractCoded(const std::uint8_t* at, std::size_t held,
                                                      std::vector<Frame>& out) {
    if (held < kCodedHeaderSize) return std::nullopt;
    const auto header = ReadCodedHeader({at, held});
    if (!header) return 0;
    const auto gathered = GatherCodedBody(*header, {at, held}, line_quiet_);
    if (!gathered) return std::nullopt;
    const std::size_t size = header->Size();
    // Credit is paid before decoding and not given back if the body proves beyond repair. Without
    // enough of it the place counts as a bad frame and Extract moves on one byte.
    if (credit_ < size) return 0;
    credit_ -= size;
    body_decoded_ += size;
    auto body = ReadCodedBody(*header, *gathered);
    if (!body) return 0;
    // Counts taken rather than Size(), since a frame that lost characters may end early.
    good_bytes_ += gathered->taken;
    repaired_ += header->repaired + body->repaired;
    erased_ += body->erased;
    realigned_ += gathered->realigned;
    out.push_back(std::move(body->frame));
    return gathered->taken;
}

}  // namespace proto
