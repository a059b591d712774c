#include "file_records.h"

#include "frame.h"
#include "wire.h"

#include <algorithm>
#include <vector>

namespace proto {

std::uint64_t RecordSize(Status status, std::uint64_t size) {
    return kRecordHeaderSize + (status == Status::kOk ? size + kRecordCrcSize : 0);
}

std::array<std::uint8_t, kRecordHeaderSize> RecordHeader(Status status, std::uint64_t size) {
    std::vector<std::uint8_t> bytes;
    ByteWriter w(bytes);
    w.U8(static_cast<std::uint8_t>(status));
    w.U64(status == Status::kOk ? size : 0);
    std::array<std::uint8_t, kRecordHeaderSize> header{};
    std::copy_n(bytes.begin(), kRecordHeaderSize, header.begin());
    return header;
}

bool RecordReader::Feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && !stopped_)
        if (!Step(bytes)) stopped_ = true;
    return !stopped_;
}

bool RecordReader::Step(std::span<const std::uint8_t>& bytes) {
    // Takes what a header or CRC of want bytes still lacks; true once it is whole.
    const auto gather = [&](std::size_t want) {
        const std::size_t n = std::min(want - held_, bytes.size());
        std::copy_n(bytes.begin(), n, held_bytes_.begin() + static_cast<std::ptrdiff_t>(held_));
        held_ += n;
        bytes = bytes.subspan(n);
        return held_ == want;
    };
    switch (phase_) {
        case Phase::kHeader: {
            if (!gather(kRecordHeaderSize)) return true;
            held_ = 0;
            ByteReader r(held_bytes_);
            const std::uint8_t status = r.U8();
            left_ = r.U64();
            if (status > static_cast<std::uint8_t>(Status::kAborted) ||
                (status != 0 && left_ != 0)) {
                malformed_ = true;
                return false;
            }
            crc_ = 0;
            const bool ok = static_cast<Status>(status) == Status::kOk;
            phase_ = ok ? Phase::kData : Phase::kHeader;
            if (!events_.begin(static_cast<Status>(status), left_)) return false;
            if (ok && left_ == 0) phase_ = Phase::kCrc;
            return true;
        }
        case Phase::kData: {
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
            phase_ = Phase::kHeader;
            return events_.end(r.U32() == crc_);
        }
    }
    return false;
}

}  // namespace proto
