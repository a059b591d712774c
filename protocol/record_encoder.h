// The bytes of a stream of records (file_records.h), made as they are asked for: the headers
// and CRCs here, each file's data from the caller, who opens a file when its record begins.
// The device sends GET_FILES's records with it, the host PUT_FILES's.
#pragma once

#include "protocol/file_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace proto {

class RecordEncoder {
public:
    struct Record {
        Status status = Status::kOk;
        std::uint64_t size = 0;  // the bytes the record carries (0 unless OK)
        std::optional<RecordStart> start = std::nullopt;
    };
    struct Files {
        // Record index's data comes next (only for a record of status OK with bytes): false
        // when its file cannot be read.
        std::function<bool(std::size_t index)> open;
        // The open file's next bytes, exactly into.size() of them: false when they cannot be.
        std::function<bool(std::span<std::uint8_t> into)> read;
    };
    // At most 255 records, in the request's order.
    RecordEncoder(std::vector<Record> records, RecordForm form, Files files);

    // The stream's size.
    std::uint64_t Size() const;
    // Fills into with the stream's next bytes; false when a file cannot be read.
    bool Read(std::span<std::uint8_t> into);
    // The record whose bytes went last (records().size() once all have gone).
    std::size_t Current() const { return index_; }

private:
    enum class Phase { kHeader, kData, kCrc };
    bool Next(std::span<std::uint8_t>& into);
    bool NextRecord();

    std::vector<Record> records_;
    RecordForm form_;
    Files files_;
    bool started_ = false;
    std::size_t index_ = 0;
    Phase phase_ = Phase::kHeader;
    std::vector<std::uint8_t> part_;  // the header or CRC being sent
    std::size_t part_offset_ = 0;
    std::uint64_t left_ = 0;
    std::uint32_t crc_ = 0;
};

}  // namespace proto
