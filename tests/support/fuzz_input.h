// What the fuzzers take, and their seeds hold: a control byte, then the bytes one end's line
// brings.
//   bits 0-5  the line brings them in pieces of 1 + this bytes
//   bit 6     a piece whose first byte is 1 modulo 4 is followed by a quiet line, long enough
//             to give up a frame begun (so seeds without it go through whole)
//   bit 7     the target's own (the host's fuzzer: GET_FILES records in the plain form)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace caddis_test {

struct FuzzInput {
    std::size_t piece = 64;
    bool gaps = false;
    bool flag = false;
    std::span<const std::uint8_t> line;

    static std::optional<FuzzInput> From(const std::uint8_t* data, std::size_t size) {
        if (size < 1) return std::nullopt;
        return FuzzInput{1 + std::size_t{data[0] & 0x3Fu},
                         (data[0] & 0x40) != 0,
                         (data[0] & 0x80) != 0,
                         {data + 1, size - 1}};
    }
    std::uint8_t Control() const {
        return static_cast<std::uint8_t>(((piece - 1) & 0x3F) | (gaps ? 0x40 : 0) |
                                         (flag ? 0x80 : 0));
    }
    // Whether the piece starting at this byte is followed by a quiet line.
    bool QuietAfter(std::uint8_t first) const { return gaps && first % 4 == 1; }
};

// The host's fuzzer runs these calls, each as its request id (and so its stream's tag) says.
inline constexpr std::uint32_t kFuzzGetFilesId = 1;
inline constexpr std::size_t kFuzzGetFilesCount = 3;  // files the GET_FILES asks for
inline constexpr std::uint32_t kFuzzGetId = 2;
inline constexpr std::uint32_t kFuzzListId = 3;
inline constexpr std::uint32_t kFuzzPutId = 4;
inline constexpr std::uint64_t kFuzzPutSize = 1 << 14;
inline constexpr std::uint32_t kFuzzResumeId = 5;

}  // namespace caddis_test
