/*
 * Fills buffers of any size from a sequence of records, taking file data piece by piece. Read
 * calls Next until the buffer is full; Next copies one piece of the current phase and moves from
 * header to data to CRC, and NextRecord sets up the record that follows. The position stays in the
 * members between calls, so a record may be split at any byte.
 */
#include "protocol/record_encoder.h"

#include "protocol/frame.h"
#include "protocol/wire.h"

#include <algorithm>

namespace proto {

RecordEncoder::RecordEncoder(std::vector<Record> records, RecordForm form, Files files)
    : records_(std::move(records)), form_(form), files_(std::move(files)) {}

std::uint64_t RecordEncoder::Size() const {
    std::uint64_t size = 0;
    for (const auto& r : records_)
        size += RecordSize(form_, r.status, r.size, r.start ? &*r.start : nullptr);
    return size;
}

bool RecordEncoder::NextRecord() {
    const Record& r = records_[index_];
    part_ = RecordHeader(form_, static_cast<std::uint8_t>(index_), r.status, r.size,
                         r.start ? &*r.start : nullptr);
    part_offset_ = 0;
    phase_ = Phase::kHeader;
    crc_ = 0;
    left_ = r.status == Status::kOk ? r.size : 0;
    // A record with no bytes to send opens no file and succeeds.
    return left_ == 0 || files_.open(index_);
}

bool RecordEncoder::Read(std::span<std::uint8_t> into) {
    if (!started_) {
        started_ = true;
        if (!records_.empty() && !NextRecord()) return false;
    }
    // Asking for bytes past the last record gives false too.
    while (!into.empty())
        if (index_ >= records_.size() || !Next(into)) return false;
    return true;
}

bool RecordEncoder::Next(std::span<std::uint8_t>& into) {
    if (phase_ == Phase::kData) {
        // The minimum is taken in 64 bits and is at most into.size(), so the cast loses nothing.
        // With 10 bytes left and buffers of 4, the pieces are 4, 4 and 2.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), left_));
        const auto piece = into.first(n);
        if (!files_.read(piece)) return false;
        crc_ = Crc32(piece, crc_);
        left_ -= n;
        into = into.subspan(n);
        if (left_ == 0) {
            part_.clear();
            ByteWriter(part_).U32(crc_);
            part_offset_ = 0;
            phase_ = Phase::kCrc;
        }
        return true;
    }
    const std::size_t n = std::min(into.size(), part_.size() - part_offset_);
    std::copy_n(part_.begin() + static_cast<std::ptrdiff_t>(part_offset_), n, into.begin());
    part_offset_ += n;
    into = into.subspan(n);
    if (part_offset_ < part_.size()) return true;
    if (phase_ == Phase::kHeader && left_ > 0) {
        phase_ = Phase::kData;
        return true;
    }
    // A record that is not OK ends with its header and gets no CRC.
    if (phase_ == Phase::kHeader && records_[index_].status == Status::kOk) {
        // An empty file: its CRC follows at once.
        part_.assign(kRecordCrcSize, 0);
        part_offset_ = 0;
        phase_ = Phase::kCrc;
        return true;
    }
    // The record is complete.
    return ++index_ >= records_.size() || NextRecord();
}

}  // namespace proto
