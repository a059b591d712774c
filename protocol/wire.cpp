/*
 * Turns integers, short texts and varints into payload bytes and back. The writer appends to the
 * caller's vector; reads go through Bytes, which moves the position and clears ok_ when too little
 * is left. That failure sticks, so a decoder can read several fields and check once at the end.
 */
#include "protocol/wire.h"

#include <algorithm>

namespace proto {

void ByteWriter::Text(std::string_view text) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    U8(static_cast<std::uint8_t>(n));
    out_.insert(out_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

void ByteWriter::Varint(std::uint64_t v) {
    // The cast keeps the low seven bits plus the marker: 300 goes out as AC 02.
    for (; v >= 0x80; v >>= 7) out_.push_back(static_cast<std::uint8_t>(v | 0x80));
    out_.push_back(static_cast<std::uint8_t>(v));
}

std::uint64_t ByteReader::Varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const std::uint8_t byte = U8();
        if (!ok_) return 0;
        // A last byte of 0 (after the first) is one too many; bits past 64 do not fit.
        if ((shift > 0 && byte == 0) || (shift == 63 && byte > 1)) break;
        v |= std::uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) return v;
    }
    ok_ = false;
    return 0;
}

std::uint64_t ByteReader::Int(int size) {
    const auto bytes = Bytes(static_cast<std::size_t>(size));
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
    return v;
}

std::span<const std::uint8_t> ByteReader::Bytes(std::size_t count) {
    // Subtracting, rather than adding count to pos_, cannot wrap, since pos_ never passes the
    // size.
    if (!ok_ || in_.size() - pos_ < count) {
        ok_ = false;
        return {};
    }
    const auto out = in_.subspan(pos_, count);
    pos_ += count;
    return out;
}

std::string ByteReader::Text() {
    const std::size_t n = U8();
    const auto bytes = Bytes(n);
    return {bytes.begin(), bytes.end()};
}

}  // namespace proto
