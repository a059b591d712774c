/*
 * Writes the headers of the per-file records in a GET_FILES stream and reads such a stream back
 * piece by piece. The size functions, RecordHeader and RecordReader::Header must agree on when a
 * start and a digest are present, because no flag in the bytes marks a start. On the reading side
 * Feed drives Step until the piece is used up or something stops it. Step gathers a header, passes
 * the data through and then checks the CRC, while Header decides which phase comes next.
 */
#include "protocol/file_records.h"

#include "protocol/frame.h"
#include "protocol/wire.h"

#include <algorithm>
#include <vector>

namespace proto {

// RecordReader::Header uses this answer to decide whether a start follows the size, so the sending
// side must reach the same one: a change here changes the wire format. An OK file of 32768 bytes
// carries a start even if the request named no resume point, one of 32767 does not.
bool CarriesStart(bool resumable, bool asked, Status status, std::uint64_t size) {
    return resumable && status == Status::kOk && (asked || size >= kResumableRecord);
}

// An indexed record of 1024 bytes has a header of 2 + 2 = 4 bytes; a start at offset 0 makes it
// 19, and another offset adds the digest for 35.
std::size_t RecordHeaderSize(RecordForm form, std::uint64_t size, const RecordStart* start) {
    const std::size_t base = (form == RecordForm::kIndexed ? 2 : 1) + VarintSize(size);
    if (!start) return base;
    return base + kRecordStartSize + (start->offset != 0 ? std::tuple_size_v<Digest> : 0);
}

// A record that is not OK has no data and no CRC, and its size counts as 0 whatever the caller
// passes, as in RecordHeader.
std::uint64_t RecordSize(RecordForm form, Status status, std::uint64_t size,
                         const RecordStart* start) {
    return status == Status::kOk ? RecordHeaderSize(form, size, start) + size + kRecordCrcSize
                                 : RecordHeaderSize(form, 0, start);
}

std::vector<std::uint8_t> RecordHeader(RecordForm form, std::uint8_t index, Status status,
                                       std::uint64_t size, const RecordStart* start) {
    std::vector<std::uint8_t> bytes;
    ByteWriter w(bytes);
    if (form == RecordForm::kIndexed) w.U8(index);
    w.U8(static_cast<std::uint8_t>(status));
    w.Varint(status == Status::kOk ? size : 0);
    if (start) {
        w.U64(start->offset);
        WriteField(w, start->modified);
        // A missing digest goes out as zeros, so that the header keeps the length RecordHeaderSize
        // counts for a nonzero offset.
        if (start->offset != 0) WriteField(w, start->digest.value_or(Digest{}));
    }
    return bytes;
}

HostCall::Announcement AnnounceRecords(const Frame& response) {
    // A response that carries a start is not taken, and a bare status only when it is not OK, with
    // a stream size of 0.
    if (const auto r = Parse<GetResponse>(response); r && !r->start)
        return std::pair{r->status, r->size};
    if (const auto r = Parse<StatusResponse>(response); r && r->status != Status::kOk)
        return std::pair{r->status, std::uint64_t{0}};
    return std::nullopt;
}

RecordReader::RecordReader(Events events, RecordForm form, std::size_t files,
                           std::uint64_t stream_size, std::optional<std::vector<bool>> asked)
    : events_(std::move(events)),
      form_(form),
      files_(files),
      asked_(std::move(asked)),
      want_(RecordHeaderSize(form, 0)),
      left_in_stream_(stream_size) {}

// A stream cut inside a record is reported as that before missing records are considered. The text
// is empty exactly when Complete() is true.
std::string RecordReader::Why() const {
    if (Malformed()) return why_;
    if (phase_ != Phase::kHeader || held_ != 0)
        return "the stream ended inside the record of file " + std::to_string(records_ + 1) +
               " of the request";
    if (records_ < files_)
        return "the stream ended after " + std::to_string(records_) + " of the " +
               std::to_string(files_) + " records asked for";
    if (left_in_stream_ != 0) return "the stream ended short of its announced size";
    return {};
}

bool RecordReader::Complete() const {
    return !Malformed() && phase_ == Phase::kHeader && held_ == 0 && records_ == files_ &&
           left_in_stream_ == 0;
}

// A stop is final: later calls return false without reading. An event's refusal leaves why_ empty,
// which tells it apart from malformed records.
bool RecordReader::Feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && !stopped_)
        if (!Step(bytes)) stopped_ = true;
    return !stopped_;
}

bool RecordReader::Bad(std::string why) {
    why_ = std::move(why);
    return false;
}

bool RecordReader::Step(std::span<const std::uint8_t>& bytes) {
    // Takes what a header or CRC of want bytes still lacks; true once it is whole.
    const auto gather = [&](std::size_t want) {
        // want must not be below held_, or the unsigned difference wraps. Header keeps to this by
        // raising want_ while held_ stays, and resetting it together with held_.
        const std::size_t n = std::min(want - held_, bytes.size());
        std::copy_n(bytes.begin(), n, held_bytes_.begin() + static_cast<std::ptrdiff_t>(held_));
        held_ += n;
        bytes = bytes.subspan(n);
        return held_ == want;
    };
    switch (phase_) {
        case Phase::kHeader:
            if (held_ == 0 && records_ == files_)
                return Bad("more records than the " + std::to_string(files_) + " files asked for");
            if (!gather(want_)) return true;
            return Header();
        case Phase::kData: {
            // left_ is nonzero here, since Header sends an empty file straight to kCrc, so the
            // data event gets no empty span.
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, bytes.size()));
            const auto data = bytes.first(n);
            bytes = bytes.subspan(n);
            left_ -= n;
            crc_ = Crc32(data, crc_);
            if (left_ == 0) phase_ = Phase::kCrc;
            return events_.data(data);
        }
        case Phase::kCrc: {
            if (!gather(kRecordCrcSize)) return true;
            held_ = 0;
            ByteReader r(std::span<const std::uint8_t>(held_bytes_.data(), kRecordCrcSize));
            // The state moves on before the event runs, so Records() and Complete() already count
            // this record inside end, even when its CRC did not match.
            phase_ = Phase::kHeader;
            ++records_;
            return events_.end(r.U32() == crc_);
        }
    }
    return false;
}

// Starts again from the first held byte each time more of the header is in; a call that has to
// wait changes nothing but want_.
bool RecordReader::Header() {
    // The size is a varint: its bytes come one by one until one without the top bit.
    const std::size_t size_at = form_ == RecordForm::kIndexed ? 2 : 1;
    // An indexed record of 1000 bytes has the size bytes E8 07: with 3 bytes held the third has
    // its top bit set, so size_bytes becomes 2 and want_ 4, and the next call finds the size
    // whole.
    std::size_t size_bytes = 1;
    while (size_at + size_bytes <= held_ && (held_bytes_[size_at + size_bytes - 1] & 0x80) != 0)
        ++size_bytes;
    if (size_at + size_bytes > held_) {
        if (size_bytes > kMaxVarintSize) return Bad("a record whose size runs past 10 bytes");
        want_ = size_at + size_bytes;
        return true;
    }
    const std::size_t base_size = size_at + size_bytes;
    ByteReader r(std::span<const std::uint8_t>(held_bytes_.data(), held_));
    // The plain form has no index, so its record is taken for the next one due and the order test
    // below cannot fail.
    const std::size_t index = form_ == RecordForm::kIndexed ? r.U8() : records_;
    const std::uint8_t status = r.U8();
    const std::uint64_t size = r.Varint();
    if (!r.ok()) return Bad("a record whose size is not a varint");
    const bool ok = status == static_cast<std::uint8_t>(Status::kOk);
    // A start follows the size when the record carries one, and a digest a start after 0.
    std::optional<RecordStart> start;
    // The index comes straight from the stream and is not yet compared with records_, hence the
    // bounds test.
    const bool asked = asked_ && index < asked_->size() && (*asked_)[index];
    if (CarriesStart(asked_.has_value(), asked, static_cast<Status>(status), size)) {
        if (held_ < base_size + kRecordStartSize) {
            want_ = base_size + kRecordStartSize;
            return true;
        }
        start.emplace();
        start->offset = r.U64();
        ReadField(r, start->modified);
        // The offset has to be in before it is known whether a digest follows, so this may wait a
        // second time.
        if (held_ < RecordHeaderSize(form_, size, &*start)) {
            want_ = RecordHeaderSize(form_, size, &*start);
            return true;
        }
        if (start->offset != 0) ReadField(r, start->digest.emplace());
    }
    const std::size_t header_size = held_;
    held_ = 0;
    want_ = RecordHeaderSize(form_, 0);
    const auto file = [](std::size_t i) { return "file " + std::to_string(i + 1); };
    if (header_size > left_in_stream_) return Bad("a record beyond the stream's announced size");
    left_in_stream_ -= header_size;
    if (index != records_)
        return Bad("a record for " + file(index) + " of the request where " + file(records_) +
                   " was due");
    if (status > static_cast<std::uint8_t>(Status::kAborted))
        return Bad("a record with status " + std::to_string(status) + ", which no device sends");
    if (!ok && size != 0) return Bad("a record of a file the device cannot send that has bytes");
    // The CRC's size is taken off what is left rather than added to size, which could wrap near
    // 2^64. With 100 bytes left a size of 96 passes and 97 does not.
    if (ok && (left_in_stream_ < kRecordCrcSize || size > left_in_stream_ - kRecordCrcSize))
        return Bad("a record of " + std::to_string(size) + " bytes where the stream has " +
                   std::to_string(left_in_stream_) + " left");
    crc_ = 0;
    left_ = size;
    if (ok) {
        // Data and CRC are claimed here in one go, so Step leaves left_in_stream_ alone while it
        // reads them.
        left_in_stream_ -= size + kRecordCrcSize;
        phase_ = size > 0 ? Phase::kData : Phase::kCrc;
    } else {
        ++records_;  // a status alone is the whole record
    }
    // start points to a local, so begin must copy what it needs before it returns. A record that
    // is not OK gets no data or end event after this.
    return events_.begin(index, static_cast<Status>(status), size, start ? &*start : nullptr);
}

}  // namespace proto
