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
    // kWoken: the link's waker ended the wait (a cancel).
    enum class Status { kData, kTimeout, kBroken, kWoken };
    struct ReadResult {
        Status status;
        std::size_t count = 0;
    };

    virtual ~Transport() = default;
    struct ExchangeResult {
        Status status;  // kData once something was read or written
        std::size_t read = 0;
        std::size_t written = 0;

        // The status from what the wait saw: bytes read outweigh a broken line, which
        // outweighs bytes written, which outweigh a wake; else the deadline passed.
        void Settle(bool broken, bool woken) {
            if (broken && read == 0)
                status = Status::kBroken;
            else if (read > 0 || written > 0)
                status = Status::kData;
            else
                status = woken ? Status::kWoken : Status::kTimeout;
        }
    };

    // Both ways at once: writes what the line takes of out while waiting to read. Returns
    // once something has been read, all of a non-empty out has been written, or the deadline
    // has passed. A slow line's backlog thus never keeps the caller from what has arrived.
    virtual ExchangeResult Exchange(std::span<const std::uint8_t> out, std::span<std::uint8_t> into,
                                    Clock::time_point deadline) = 0;
    // Reads what has arrived, waiting until deadline for at least one byte.
    virtual ReadResult Read(std::span<std::uint8_t> into, Clock::time_point deadline) = 0;
    // Writes all of bytes; false when the line broke or the deadline passed first.
    virtual bool Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) = 0;
    // Discards whatever has arrived and not been read.
    virtual void DiscardInput() = 0;
    virtual void Close() = 0;

    // The time as this line sees it: the steady clock, or a test's virtual clock.
    virtual Clock::time_point Now() const { return Clock::now(); }
    // Bytes written and taken by the port that have not gone out on the line yet (what a
    // UART's transmit buffer still holds).
    virtual std::size_t OutputQueued() { return 0; }
    // Drops what was written and has not gone out yet.
    virtual void DiscardOutput() {}
};

}  // namespace linkrt
