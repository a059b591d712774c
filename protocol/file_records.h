// The stream of a GET_FILES: one record per file asked for, in the order asked, back to back:
//   index   1 byte, the file's 0-based place in the request (only on a link that agreed on
//           kCapRecordIndex: the indexed form)
//   status  1 byte
//   size    a varint (wire.h; 0 unless status is OK): two bytes for a file of 1 KiB
//   data    size bytes, only when status is OK
//   crc     4 bytes, the CRC-32 of data, only when status is OK
//   start   on a link that resumes batches (kCapBatchResume), after size, for a record that
//           CarriesStart: u64 where the data starts in the file, the file's date-time, and
//           when the start is not 0, the whole file's 16-byte digest
// A file's own CRC lets the receiver put each file in place as soon as it is in, before the
// stream's end; its index lets it see that the record is the file it asked for next, so that
// a record left out never puts the next file under the wrong name. PUT_FILES's stream is the
// same records the other way, always indexed and without a start (its request names them).
#pragma once

#include "protocol/host_call.h"
#include "protocol/messages.h"
#include "protocol/wire.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <span>
#include <string>
#include <vector>

namespace proto {

enum class RecordForm { kPlain, kIndexed };

// Where a record's data starts in its file, and what names and checks the file.
struct RecordStart {
    std::uint64_t offset = 0;
    DateTime modified;
    std::optional<Digest> digest = std::nullopt;  // when offset is not 0
    bool operator==(const RecordStart&) const = default;
};

// Index, status and the size's first byte: the least a header holds.
inline constexpr std::size_t kRecordBaseSize = 3;
inline constexpr std::size_t kRecordStartSize = 8 + 7;
inline constexpr std::size_t kMaxRecordHeaderSize =
    kRecordBaseSize - 1 + kMaxVarintSize + kRecordStartSize + std::tuple_size_v<Digest>;
inline constexpr std::size_t kRecordCrcSize = 4;
// A file with at least this much to send is worth continuing after a cut: its record carries
// its start on a link that resumes batches. Smaller files go whole again.
inline constexpr std::uint64_t kResumableRecord = 32 * 1024;

// Whether a GET_FILES record carries its start: on a link that resumes batches, for a file
// that is sent (OK) whose request named a resume point (asked) or that has kResumableRecord
// bytes or more to send.
bool CarriesStart(bool resumable, bool asked, Status status, std::uint64_t size);

// size: the header's size field (0 for a file that is not sent).
std::size_t RecordHeaderSize(RecordForm form, std::uint64_t size,
                             const RecordStart* start = nullptr);
// The bytes of a whole record.
std::uint64_t RecordSize(RecordForm form, Status status, std::uint64_t size,
                         const RecordStart* start = nullptr);
// A record's header; index is ignored in the plain form.
std::vector<std::uint8_t> RecordHeader(RecordForm form, std::uint8_t index, Status status,
                                       std::uint64_t size, const RecordStart* start = nullptr);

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
        // A record begins: the file's 0-based place in the request, the sender's status for it,
        // the bytes it carries and, when it carries one, its start.
        std::function<bool(std::size_t index, Status status, std::uint64_t size,
                           const RecordStart* start)>
            begin;
        // The next bytes of the file's data.
        std::function<bool(std::span<const std::uint8_t> data)> data;
        // The file's data is in; whether it matched its CRC.
        std::function<bool(bool crc_ok)> end;
    };
    // The records of a request for files files, in a stream of stream_size bytes. asked, on a
    // link that resumes batches, says for each file whether its request named a resume point
    // (records then carry starts as CarriesStart says).
    RecordReader(Events events, RecordForm form, std::size_t files, std::uint64_t stream_size,
                 std::optional<std::vector<bool>> asked = std::nullopt);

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
    // A header gathered so far: false to stop; want_ grows while it has more to come.
    bool Header();
    bool Bad(std::string why);

    Events events_;
    RecordForm form_;
    std::size_t files_;
    std::optional<std::vector<bool>> asked_;
    std::size_t want_;  // bytes of the header being gathered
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
