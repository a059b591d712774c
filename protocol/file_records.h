// The stream of a GET_FILES: one record per file asked for, in the order asked, back to back:
//   status  1 byte
//   size    8 bytes, little-endian (0 unless status is OK)
//   data    size bytes, only when status is OK
//   crc     4 bytes, the CRC-32 of data, only when status is OK
// A file's own CRC lets the host put each file in place as soon as it is in, before the
// stream's end.
#pragma once

#include "messages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace proto {

inline constexpr std::size_t kRecordHeaderSize = 9;
inline constexpr std::size_t kRecordCrcSize = 4;

// The bytes of a whole record.
std::uint64_t RecordSize(Status status, std::uint64_t size);
std::array<std::uint8_t, kRecordHeaderSize> RecordHeader(Status status, std::uint64_t size);

// Reads a GET_FILES stream as it arrives, in pieces of any size.
class RecordReader {
public:
    struct Events {
        // A record begins: the device's status for the file and its size.
        std::function<bool(Status status, std::uint64_t size)> begin;
        // The next bytes of the file's data.
        std::function<bool(std::span<const std::uint8_t> data)> data;
        // The file's data is in; whether it matched its CRC.
        std::function<bool(bool crc_ok)> end;
    };
    explicit RecordReader(Events events) : events_(std::move(events)) {}

    // False once an event has said stop or the bytes do not make records (Malformed()).
    bool Feed(std::span<const std::uint8_t> bytes);
    bool Malformed() const { return malformed_; }
    // Between records: every record begun has ended.
    bool AtBoundary() const { return phase_ == Phase::kHeader && held_ == 0; }

private:
    enum class Phase { kHeader, kData, kCrc };
    bool Step(std::span<const std::uint8_t>& bytes);

    Events events_;
    Phase phase_ = Phase::kHeader;
    std::array<std::uint8_t, kRecordHeaderSize> held_bytes_{};
    std::size_t held_ = 0;  // of a header or a CRC split between pieces
    std::uint64_t left_ = 0;
    std::uint32_t crc_ = 0;
    bool malformed_ = false;
    bool stopped_ = false;
};

}  // namespace proto
