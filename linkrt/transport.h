// The byte pipe under a link: a serial port in use, an in-memory pair in tests. Every wait has
// a deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace linkrt {

using Clock = std::chrono::steady_clock;

class Transport {
public:
    enum class Status { kData, kTimeout, kBroken };
    struct ReadResult {
        Status status;
        std::size_t count = 0;
    };

    virtual ~Transport() = default;
    // Reads what has arrived, waiting until deadline for at least one byte.
    virtual ReadResult Read(std::span<std::uint8_t> into, Clock::time_point deadline) = 0;
    // Writes all of bytes; false when the line broke or the deadline passed first.
    virtual bool Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) = 0;
    // Discards whatever has arrived and not been read.
    virtual void DiscardInput() = 0;
    virtual void Close() = 0;
};

}  // namespace linkrt
