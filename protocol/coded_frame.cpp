#include "protocol/coded_frame.h"

#include "protocol/reed_solomon.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace proto {
namespace {

// How the body's n + 4 bytes are cut: count codewords, the first `longer` of them carrying
// base + 1 data bytes and the rest base.
struct Layout {
    std::size_t count = 0, base = 0, longer = 0, parity = 0;
    Layout(std::size_t body, std::size_t p) : parity(p) {
        count = CodewordsOf(body - kTrailerSize, p);
        base = body / count;
        longer = body % count;
    }
    std::size_t DataOf(std::size_t w) const { return base + (w < longer ? 1 : 0); }
    std::size_t LongestCodeword() const { return base + (longer ? 1 : 0) + parity; }
    std::size_t CodewordOf(std::size_t w) const { return DataOf(w) + parity; }
};

// Calls visit(codeword, index) for each byte of the body in the order it goes on the line.
template <class Visit>
void Interleaved(const Layout& layout, Visit visit) {
    const std::size_t longest = layout.LongestCodeword();
    for (std::size_t i = 0; i < longest; ++i)
        for (std::size_t w = 0; w < layout.count; ++w)
            if (i < layout.CodewordOf(w)) visit(w, i);
}

void PutLe(std::uint8_t* at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetLe(const std::uint8_t* at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

}  // namespace

void AppendCodedFrame(const Frame& frame, std::size_t parity, std::vector<std::uint8_t>& out) {
    const std::size_t n = frame.payload.size();
    if (n > kMaxPayload) throw std::length_error("frame payload over kMaxPayload");
    if (parity < 1 || parity > kMaxFrameParity) throw std::length_error("no such frame parity");
    const std::size_t start = out.size();
    out.resize(start + CodedFrameSize(n, parity));
    std::uint8_t* h = out.data() + start;
    h[0] = kSync0;
    h[1] = kCodedSync1;
    h[2] = frame.type;
    h[3] = frame.tag;
    PutLe(h + 4, frame.seq, 4);
    PutLe(h + 8, n, 2);
    h[10] = static_cast<std::uint8_t>(parity);
    rs::Encode({h + 2, kCodedHeaderData}, {h + 2 + kCodedHeaderData, kCodedHeaderParity});

    std::vector<std::uint8_t> body(frame.payload);
    body.resize(n + kTrailerSize);
    PutLe(body.data() + n, Crc32(frame.payload), 4);
    const Layout layout(body.size(), parity);
    std::array<std::array<std::uint8_t, rs::kMaxCodeword>, kMaxCodewords> codewords;
    std::size_t offset = 0;
    for (std::size_t w = 0; w < layout.count; ++w) {
        const std::size_t d = layout.DataOf(w);
        std::copy_n(body.data() + offset, d, codewords[w].data());
        rs::Encode({codewords[w].data(), d}, {codewords[w].data() + d, parity});
        offset += d;
    }
    std::uint8_t* wire = h + kCodedHeaderSize;
    Interleaved(layout, [&](std::size_t w, std::size_t i) { *wire++ = codewords[w][i]; });
}

std::optional<CodedHeader> ReadCodedHeader(std::span<const std::uint8_t> at) {
    std::array<std::uint8_t, kCodedHeaderData + kCodedHeaderParity> h;
    std::copy_n(at.data() + 2, h.size(), h.data());
    const auto repaired = rs::Decode(h, kCodedHeaderParity);
    if (!repaired) return std::nullopt;
    CodedHeader header;
    header.frame.type = h[0];
    header.frame.tag = h[1];
    header.frame.seq = static_cast<std::uint32_t>(GetLe(h.data() + 2, 4));
    header.payload_size = GetLe(h.data() + 6, 2);
    header.parity = h[8];
    header.repaired = *repaired;
    if (header.payload_size > kMaxPayload || header.parity < 1 || header.parity > kMaxFrameParity)
        return std::nullopt;
    return header;
}

std::optional<CodedBody> ReadCodedBody(const CodedHeader& header, std::span<const std::uint8_t> at) {
    const std::size_t body_size = header.payload_size + kTrailerSize;
    const Layout layout(body_size, header.parity);
    std::array<std::array<std::uint8_t, rs::kMaxCodeword>, kMaxCodewords> codewords;
    const std::uint8_t* wire = at.data() + kCodedHeaderSize;
    Interleaved(layout, [&](std::size_t w, std::size_t i) { codewords[w][i] = *wire++; });
    CodedBody body;
    body.frame = header.frame;
    const std::size_t n = header.payload_size;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(body_size);
    for (std::size_t w = 0; w < layout.count; ++w)
        bytes.insert(bytes.end(), codewords[w].data(), codewords[w].data() + layout.DataOf(w));
    // A body that came whole needs no repair: its CRC-32 says so at a fraction of the cost.
    const bool whole = GetLe(bytes.data() + n, 4) == Crc32({bytes.data(), n});
    if (!whole) {
        bytes.clear();
        for (std::size_t w = 0; w < layout.count; ++w) {
            const std::size_t d = layout.DataOf(w);
            const auto repaired = rs::Decode({codewords[w].data(), d + header.parity}, header.parity);
            if (!repaired) return std::nullopt;
            body.repaired += *repaired;
            bytes.insert(bytes.end(), codewords[w].data(), codewords[w].data() + d);
        }
    }
    if (GetLe(bytes.data() + n, 4) != Crc32({bytes.data(), n})) return std::nullopt;
    bytes.resize(n);
    body.frame.payload = std::move(bytes);
    return body;
}

}  // namespace proto
