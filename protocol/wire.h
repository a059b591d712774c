// Little-endian fields and short texts inside a payload. The reader never reads past its span:
// a short or malformed payload makes it fail, and the message decoders then give nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace proto {

// The bytes ByteWriter::Varint takes for v.
constexpr std::size_t VarintSize(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}
inline constexpr std::size_t kMaxVarintSize = 10;

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) { Int(v, 2); }
    void U32(std::uint32_t v) { Int(v, 4); }
    void U64(std::uint64_t v) { Int(v, 8); }
    // An unsigned number in as few bytes as it needs: 7 bits a byte, the lowest first, the top
    // bit set on every byte but the last (1 byte up to 127, 2 up to 16383, at most 10).
    void Varint(std::uint64_t v);
    // A text: one length byte (at most 255) and the bytes, no zero byte.
    void Text(std::string_view text);
    void Bytes(std::span<const std::uint8_t> bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

private:
    void Int(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t>& out_;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}
    std::uint8_t U8() { return static_cast<std::uint8_t>(Int(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Int(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Int(4)); }
    std::uint64_t U64() { return Int(8); }
    // A Varint as ByteWriter writes it; one longer than it needs to be, or past 64 bits, fails.
    std::uint64_t Varint();
    std::string Text();
    std::span<const std::uint8_t> Bytes(std::size_t count);
    std::span<const std::uint8_t> Rest() { return Bytes(in_.size() - pos_); }

    bool ok() const { return ok_; }
    // Every byte has been read: what a payload may hold beyond its first fields is not there.
    bool AtEnd() const { return pos_ == in_.size(); }
    // What was read makes no sense: the message is malformed.
    void Fail() { ok_ = false; }
    // True when every byte was read and nothing failed: a payload with trailing bytes is
    // malformed.
    bool Finished() const { return ok_ && pos_ == in_.size(); }

private:
    std::uint64_t Int(int size);
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace proto
