// What the line rate makes of time: how long bytes take on the wire, and the waits and frame
// sizes of a link that follow from it. A byte is 10 bit times (start, 8 data bits, stop); a
// parity bit or a second stop bit makes it 11 or 12.
//
// Every wait of a link is a fixed part, for the PC and the device to react, plus the line time
// of what must cross the wire before the awaited answer can: at 115200 baud the line time is
// small beside the fixed part, at 110 baud a single 48-byte frame takes four seconds.
#pragma once

#include "protocol/baud.h"
#include "protocol/frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace proto {

// The longest a single frame should keep the line: frames are cut smaller on a slow line, so
// that a lost one costs little and a wait that covers a frame stays short.
inline constexpr Millis kLongestFrameTime = 4000;
// A frame that starts a stream keeps the line no longer than this (a smaller start is cheap on a
// fast line, and costs a slow line seconds of headers); the size grows from there as frames get
// through.
inline constexpr Millis kFirstFrameTime = 1000;
// The smallest data a frame carries; below this the header outweighs the data.
inline constexpr std::size_t kSmallestChunk = 32;
// The largest response to a request that is not a stream (HELLO's, INFO's), on the line.
inline constexpr std::size_t kLongestReply = 320;
// Data frames are cut in multiples of this.
inline constexpr std::size_t kChunkStep = 32;

class LineTiming {
public:
    constexpr LineTiming() : LineTiming(kDefaultBaud) {}
    constexpr explicit LineTiming(unsigned baud, unsigned bits_per_byte = 10)
        : baud_(std::max(baud, 1u)), bits_(std::max(bits_per_byte, 1u)) {}

    constexpr unsigned Baud() const { return baud_; }
    // How long bytes take on the wire, rounded up.
    constexpr Millis Time(std::uint64_t bytes) const {
        return static_cast<Millis>((bytes * bits_ * 1000 + baud_ - 1) / baud_);
    }
    // How many whole bytes the wire carries in ms.
    constexpr std::uint64_t BytesIn(Millis ms) const {
        return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms) * baud_ / (1000 * bits_);
    }

    // Data bytes per frame: the most a frame carries on this line, and the most a stream starts
    // with. Both are multiples of kChunkStep between kSmallestChunk and kMaxChunk.
    constexpr std::size_t LargestChunk() const { return ChunkFor(kLongestFrameTime); }
    constexpr std::size_t FirstChunk() const { return ChunkFor(kFirstFrameTime); }

private:
    constexpr std::size_t ChunkFor(Millis time) const {
        const std::uint64_t line = BytesIn(time);
        const std::uint64_t data = line > kFrameOverhead ? line - kFrameOverhead : 0;
        return static_cast<std::size_t>(
            std::clamp<std::uint64_t>(data / kChunkStep * kChunkStep, kSmallestChunk, kMaxChunk));
    }

    unsigned baud_;
    unsigned bits_;
};

// Bits a byte takes with this parity (0 none, 1 odd, 2 even) and number of stop bits.
constexpr unsigned BitsPerByte(int parity, int stop_bits) {
    return 1 + 8 + (parity != 0 ? 1 : 0) + (stop_bits == 2 ? 2 : 1);
}

}  // namespace proto
