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

// The header's byte that holds the body's parity and, in its top bits, its marks' spacing.
constexpr unsigned kSpacingShift = 6;
constexpr std::uint8_t kParityBits = (1u << kSpacingShift) - 1;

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


// A receiver looks for a mark this far either side of its place: one slip loses one character,
// and two in one stretch between marks are rare.
constexpr std::ptrdiff_t kMarkSearch = 2;

// The body of body_size bytes with a mark every spacing of them (0: none) from the held bytes
// after its header; nothing while they are too few to tell where it ends.
std::optional<CodedBodyBytes> GatherBody(std::span<const std::uint8_t> held, std::size_t body_size,
                                         std::size_t spacing, bool line_quiet) {
    CodedBodyBytes g;
    if (!spacing) {
        if (held.size() < body_size) return std::nullopt;
        g.bytes.assign(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(body_size));
        g.erased.assign(body_size, false);
        g.taken = body_size;
        return g;
    }
    g.bytes.assign(body_size, 0);
    g.erased.assign(body_size, false);
    const auto is_mark = [&](std::ptrdiff_t at) {
        return at >= 0 && static_cast<std::size_t>(at) < held.size() && held[static_cast<std::size_t>(at)] == kMark;
    };
    std::size_t in = 0;       // where the stretch being read begins among the held bytes
    std::size_t vouched = 0;  // body bytes before this sat between marks found in place
    for (std::size_t b = 0; b < body_size; b += spacing) {
        const std::size_t len = std::min(spacing, body_size - b);
        const auto expected = static_cast<std::ptrdiff_t>(in + len);  // where its mark belongs
        const auto held_size = static_cast<std::ptrdiff_t>(held.size());
        const bool last = b + len == body_size;
        // Where the mark is, from where it belongs; nothing when it was damaged.
        std::optional<std::ptrdiff_t> shift;
        if (held_size > expected + kMarkSearch) {
            for (const std::ptrdiff_t d : {0, -1, 1, -2, 2})
                if (is_mark(expected + d)) {
                    shift = d;
                    break;
                }
        } else if (last && is_mark(held_size - 1) && held_size - 1 >= expected - kMarkSearch &&
                   (held_size - 1 >= expected || line_quiet)) {
            // The frame's last mark is the last byte held: the line has gone quiet after it, or
            // the next bytes are late; either way that is where the frame ends. Held before its
            // place, it may be a body byte 0xFF with the mark still to come: that waits for the
            // next bytes, or for the line to go quiet.
            shift = held_size - 1 - expected;
        } else {
            return std::nullopt;  // the rest of the frame is on its way
        }
        for (std::size_t i = 0; i < len && in + i < held.size(); ++i) g.bytes[b + i] = held[in + i];
        if (!shift) {
            // A damaged mark: read on in place. The last is left to the search for the next
            // sync, in case it was lost and that byte begins the next frame.
            in = static_cast<std::size_t>(expected) + (last ? 0 : 1);
            continue;
        }
        if (*shift != 0 && spacing == kEndMarkOnly) {
            // The receiver finds where the slip fell (PlaceSlip) from the body as it came.
            const auto end = static_cast<std::size_t>(expected + *shift);
            g.slipped.emplace(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(end));
            ++g.realigned;
        } else if (*shift != 0) {
            // Characters were lost or gained since the last mark found in place.
            std::fill(g.erased.begin() + static_cast<std::ptrdiff_t>(vouched),
                      g.erased.begin() + static_cast<std::ptrdiff_t>(b + len), true);
            ++g.realigned;
        }
        vouched = b + len;
        in = static_cast<std::size_t>(expected + *shift) + 1;
    }
    g.taken = in;
    return g;
}

// A receiver tries at most this many places for a slip in a body marked at its end alone.
constexpr std::size_t kSlipTries = 3;

// How many characters a body of `size` bytes that came as `line` lost, and how many it gained.
struct Shift {
    std::size_t lost = 0, gained = 0;
    Shift(std::size_t came, std::size_t size)
        : lost(came < size ? size - came : 0), gained(came > size ? came - size : 0) {}
};

// The body of `size` bytes that came as `line`, with a slip at `first` (the characters it lost
// erased there, those it gained dropped) and the places up to the last a slip at `last` would
// have lost erased too.
CodedBodyBytes SlippedAt(std::span<const std::uint8_t> line, std::size_t size, std::size_t first,
                         std::size_t last) {
    const Shift shift(line.size(), size);
    const std::size_t lost = shift.lost, gained = shift.gained;
    CodedBodyBytes body;
    body.bytes.assign(size, 0);
    body.erased.assign(size, false);
    for (std::size_t i = 0; i < size; ++i) {
        if (i < first) body.bytes[i] = line[i];
        else if (i >= first + lost) body.bytes[i] = line[i - lost + gained];
        body.erased[i] = i >= first && i < last + lost;
    }
    body.realigned = 1;
    return body;
}

// Where a slip may have fallen in a body of `size` bytes marked at its end alone that came as
// `line` (shorter by the characters it lost, longer by those it gained): bodies to try, best
// first.
//
// Each place k the slip might have fallen gives a body: the bytes before k as they came, the
// lost ones erased at k (or the gained ones dropped there), the rest moved back into place.
// With the right k only codewords holding garbled bytes or noise fail their checks (their
// values at α^0 and α; a codeword whose only fault is a lost character's place fails as one
// byte there would make it, and does not count); with k a few places off, each byte out of
// place fails one more. Moving k one place moves one or two bytes, each changing one
// codeword's checks, so every k is scored in a few look-ups a byte. The places that leave the
// fewest codewords failing run from where the slip fell to the last byte it garbled.
//
// A run elsewhere can score as well: bodies shifted by a place whole hand each codeword its
// neighbour's bytes, which make a codeword too, so a slip near one end ties with the other.
// The frame's CRC-32 tells them apart.
std::vector<CodedBodyBytes> SlipCandidates(const Layout& layout, std::span<const std::uint8_t> line,
                                           std::size_t size) {
    const Shift shift(line.size(), size);
    const std::size_t lost = shift.lost, gained = shift.gained;
    struct Place {
        std::uint8_t word;   // its codeword
        std::uint8_t power;  // its byte's power of α in that codeword's value at α
    };
    std::vector<Place> places(size);
    std::size_t at = 0;
    Interleaved(layout, [&](std::size_t w, std::size_t i) {
        places[at++] = {static_cast<std::uint8_t>(w),
                        static_cast<std::uint8_t>(layout.CodewordOf(w) - 1 - i)};
    });
    std::array<std::array<std::uint8_t, 2>, kMaxCodewords> checks{};
    std::size_t failing = 0;
    const auto flip = [&](std::size_t place, std::uint8_t byte) {  // a byte in or out of place
        auto& c = checks[places[place].word];
        const bool was = c[0] | c[1];
        c[0] ^= byte;
        c[1] ^= rs::TimesPowerOfAlpha(byte, places[place].power);
        const bool is = c[0] | c[1];
        failing = failing + is - was;
    };
    // Lost characters' places in distinct codewords (consecutive places are, in all but the
    // shortest bodies), each failing as a byte there would make it.
    const bool lost_apart = layout.count >= lost;
    const auto score = [&](std::size_t k) {
        std::size_t explained = 0;
        for (std::size_t q = k; lost_apart && q < k + lost; ++q) {
            const auto& c = checks[places[q].word];
            if (c[0] && c[1] == rs::TimesPowerOfAlpha(c[0], places[q].power)) ++explained;
        }
        return static_cast<std::uint16_t>(failing - explained);
    };
    // The slip at 0, then at each place after it in turn.
    for (std::size_t i = lost; i < size; ++i) flip(i, line[i - lost + gained]);
    const std::size_t last_place = size - lost;
    std::vector<std::uint16_t> scores(last_place + 1);
    scores[0] = score(0);
    for (std::size_t k = 0; k < last_place; ++k) {
        if (lost) {
            flip(k, line[k]);
            flip(k + lost, line[k]);
        } else {
            flip(k, line[k] ^ line[k + gained]);
        }
        scores[k + 1] = score(k + 1);
    }
    const std::uint16_t fewest = *std::min_element(scores.begin(), scores.end());
    std::vector<CodedBodyBytes> tries;
    for (std::size_t k = 0; k <= last_place && tries.size() < kSlipTries; ++k) {
        if (scores[k] != fewest) continue;
        const std::size_t first = k;
        while (k < last_place && scores[k + 1] == fewest) ++k;
        tries.push_back(SlippedAt(line, size, first, k));
    }
    return tries;
}

}  // namespace

void AppendCodedFrame(const Frame& frame, std::size_t parity, std::vector<std::uint8_t>& out,
                      std::size_t mark_spacing) {
    const std::size_t n = frame.payload.size();
    if (n > kMaxPayload) throw std::length_error("frame payload over kMaxPayload");
    if (parity < 1 || parity > kMaxFrameParity) throw std::length_error("no such frame parity");
    const auto spacing = std::find(std::begin(kMarkSpacings), std::end(kMarkSpacings), mark_spacing);
    if (spacing == std::end(kMarkSpacings)) throw std::length_error("no such mark spacing");
    const std::size_t start = out.size();
    out.resize(start + CodedFrameSize(n, parity, mark_spacing));
    std::uint8_t* h = out.data() + start;
    h[0] = kSync0;
    h[1] = kCodedSync1;
    h[2] = frame.type;
    h[3] = frame.tag;
    PutLe(h + 4, frame.seq, 4);
    PutLe(h + 8, n, 2);
    h[10] = static_cast<std::uint8_t>(parity | (spacing - std::begin(kMarkSpacings)) << kSpacingShift);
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
    std::size_t since_mark = 0;
    Interleaved(layout, [&](std::size_t w, std::size_t i) {
        *wire++ = codewords[w][i];
        if (mark_spacing && ++since_mark == mark_spacing) {
            *wire++ = kMark;
            since_mark = 0;
        }
    });
    if (since_mark) *wire++ = kMark;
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
    header.parity = h[8] & kParityBits;
    header.mark_spacing = kMarkSpacings[h[8] >> kSpacingShift];
    header.repaired = *repaired;
    if (header.payload_size > kMaxPayload || header.parity < 1 || header.parity > kMaxFrameParity)
        return std::nullopt;
    return header;
}

std::optional<CodedBodyBytes> GatherCodedBody(const CodedHeader& header,
                                              std::span<const std::uint8_t> held,
                                              bool line_quiet) {
    auto body = GatherBody(held.subspan(std::min(held.size(), kCodedHeaderSize)),
                           CodedBodySize(header.payload_size, header.parity), header.mark_spacing,
                           line_quiet);
    if (body) body->taken += kCodedHeaderSize;
    return body;
}

namespace {

// The body's codewords, repaired (erased bytes as erasures), and its CRC-32 checked.
std::optional<CodedBody> Repair(const CodedHeader& header, const Layout& layout,
                                const CodedBodyBytes& gathered) {
    std::array<std::array<std::uint8_t, rs::kMaxCodeword>, kMaxCodewords> codewords;
    std::array<std::array<std::size_t, kMaxFrameParity>, kMaxCodewords> erasures;
    std::array<std::size_t, kMaxCodewords> erased{};
    std::size_t at = 0;
    bool too_many = false;
    Interleaved(layout, [&](std::size_t w, std::size_t i) {
        codewords[w][i] = gathered.bytes[at];
        if (gathered.erased[at]) {
            if (erased[w] == header.parity) too_many = true;
            else erasures[w][erased[w]++] = i;
        }
        ++at;
    });
    if (too_many) return std::nullopt;
    CodedBody body;
    body.frame = header.frame;
    const std::size_t n = header.payload_size;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(layout.count * rs::kMaxCodeword);
    for (std::size_t w = 0; w < layout.count; ++w)
        bytes.insert(bytes.end(), codewords[w].data(), codewords[w].data() + layout.DataOf(w));
    // A body that came whole needs no repair: its CRC-32 says so at a fraction of the cost.
    const bool whole = gathered.realigned == 0 && GetLe(bytes.data() + n, 4) == Crc32({bytes.data(), n});
    if (!whole) {
        bytes.clear();
        for (std::size_t w = 0; w < layout.count; ++w) {
            const std::size_t d = layout.DataOf(w);
            std::array<std::uint8_t, kMaxFrameParity> as_erased;
            for (std::size_t e = 0; e < erased[w]; ++e) as_erased[e] = codewords[w][erasures[w][e]];
            const auto repaired = rs::Decode({codewords[w].data(), d + header.parity}, header.parity,
                                             {erasures[w].data(), erased[w]});
            if (!repaired) return std::nullopt;
            body.repaired += *repaired;
            for (std::size_t e = 0; e < erased[w]; ++e)
                body.erased += codewords[w][erasures[w][e]] != as_erased[e] ? 1 : 0;
            bytes.insert(bytes.end(), codewords[w].data(), codewords[w].data() + d);
        }
    }
    if (GetLe(bytes.data() + n, 4) != Crc32({bytes.data(), n})) return std::nullopt;
    bytes.resize(n);
    body.frame.payload = std::move(bytes);
    return body;
}

}  // namespace

std::optional<CodedBody> ReadCodedBody(const CodedHeader& header, const CodedBodyBytes& gathered) {
    const Layout layout(header.payload_size + kTrailerSize, header.parity);
    if (gathered.slipped) {
        for (const auto& body : SlipCandidates(layout, *gathered.slipped, gathered.bytes.size()))
            if (auto repaired = Repair(header, layout, body)) return repaired;
        return std::nullopt;
    }
    return Repair(header, layout, gathered);
}

}  // namespace proto
