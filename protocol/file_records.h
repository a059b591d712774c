// The stream of a GET_FILES: one record per file asked for, in the order asked, back to back:
//   index   1 byte, the file's 0-based place in the request (only on a link that agreed on
//           kCapRecordIndex: the indexed form)
//   status  1 byte
//   size    8 bytes, little-endian (0 unless status is OK)
//   data    size bytes, only when status is OK
//   crc     4 bytes, the CRC-32 of data, only when status is OK
// A file's own CRC lets the host put each file in place as soon as it is in, before the
// stream's end; its index lets the host see that the record is the file it asked for next,
// so that a record the device left out never puts the next file under the wrong name.
#pragma once

#include "protocol/host_call.h"
#include "protocol/messages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace proto {

enum class RecordForm { kPlain, kIndexed };

inline constexpr std::size_t kMaxRecordHeaderSize = 10;
inline constexpr std::size_t kRecordCrcSize = 4;

std::size_t RecordHeaderSize(RecordForm form);
// The bytes of a whole record.
std::uint64_t RecordSize(RecordForm form, Status status, std::uint64_t size);
// A record's header; index is ignored in the plain form.
std::vector<std::uint8_t> RecordHeader(RecordForm form, std::uint8_t index, Status status,
                                       std::uint64_t size);

// The status and stream size a GET_FILES_R announces: a response of the GET_FILES's shape, or
// a status alone from a device that does not know the request (never OK).
HostCall::Announcement AnnounceRecords(const Frame& response);

// Reads a GET_FILES stream as it arrives, in pieces of any size. The request bounds what it
// takes: exactly one record for each file asked for, in order, each inside the stream's
// announced size. Anything else makes the records malformed, before a byte of the offending
// record reaches an event.
class RecordReader {
public:
    struct Events {
        // A record begins: the file's 0-based place in the request, the device's status for it
        // and its size.
        std::function<bool(std::size_t index, Status status, std::uint64_t size)> begin;
        // The next bytes of the file's data.
        std::function<bool(std::span<const std::uint8_t> data)> data;
        // The file's data is in; whether it matched its CRC.
        std::function<bool(bool crc_ok)> end;
    };
    // The records of a request for files files, in a stream of stream_size bytes.
    RecordReader(Events events, RecordForm form, std::size_t files, std::uint64_t stream_size);

    // False once an event has said stop or the bytes do not make records (Malformed()).
    bool Feed(std::span<const std::uint8_t> bytes);
    bool Malformed() const { return !why_.empty(); }
    // Why the records are malformed, or (Complete() false at the stream's end) fall short.
    std::string Why() const;
    // Every record asked for is in whole, and the stream holds nothing more: what a stream that
    // ended must show.
    bool Complete() const;
    // Records in whole so far.
    std::size_t Records() const { return records_; }

private:
    enum class Phase { kHeader, kData, kCrc };
    bool Step(std::span<const std::uint8_t>& bytes);
    bool Header();
    bool Bad(std::string why);

    Events events_;
    RecordForm form_;
    std::size_t files_;
    std::uint64_t left_in_stream_;  // not yet read, nor claimed by the record being read
    std::size_t records_ = 0;
    Phase phase_ = Phase::kHeader;
    std::array<std::uint8_t, kMaxRecordHeaderSize> held_bytes_{};
    std::size_t held_ = 0;  // of a header or a CRC split between pieces
    std::uint64_t left_ = 0;
    std::uint32_t crc_ = 0;
    std::string why_;
    bool stopped_ = false;
};

}  // namespace proto
