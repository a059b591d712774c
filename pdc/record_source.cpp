#include "pdc/record_source.h"

#include "protocol/frame.h"
#include "protocol/wire.h"

#include <algorithm>

namespace pdc {
namespace {

constexpr std::size_t kReadAhead = 256 * 1024;

}  // namespace

RecordSource::RecordSource(const Device& device, std::vector<File> files, proto::RecordForm form)
    : device_(device), files_(std::move(files)), form_(form) {
    if (!files_.empty()) NextRecord();
}

std::uint64_t RecordSource::Size() const {
    std::uint64_t size = 0;
    for (const auto& f : files_) size += proto::RecordSize(form_, f.status, f.size);
    return size;
}

bool RecordSource::NextRecord() {
    const File& f = files_[index_];
    part_ = proto::RecordHeader(form_, static_cast<std::uint8_t>(index_), f.status, f.size);
    part_offset_ = 0;
    phase_ = Phase::kHeader;
    crc_ = 0;
    left_ = f.status == proto::Status::kOk ? f.size : 0;
    ahead_.clear();
    ahead_offset_ = 0;
    file_.close();
    file_.clear();
    if (f.status != proto::Status::kOk) return true;
    std::uint64_t size = 0;
    return device_.OpenFile(f.path, file_, size) == Status::Ok && size == f.size;
}

bool RecordSource::Read(std::span<std::uint8_t> into) {
    while (!into.empty())
        if (index_ >= files_.size() || !Next(into)) return false;
    return true;
}

bool RecordSource::Next(std::span<std::uint8_t>& into) {
    if (phase_ == Phase::kData) {
        if (ahead_offset_ == ahead_.size()) {
            ahead_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadAhead, left_)));
            file_.read(reinterpret_cast<char*>(ahead_.data()),
                       static_cast<std::streamsize>(ahead_.size()));
            if (file_.gcount() != static_cast<std::streamsize>(ahead_.size())) return false;
            ahead_offset_ = 0;
        }
        const std::size_t n = std::min(into.size(), ahead_.size() - ahead_offset_);
        const auto piece = std::span(ahead_).subspan(ahead_offset_, n);
        std::copy(piece.begin(), piece.end(), into.begin());
        crc_ = proto::Crc32(piece, crc_);
        ahead_offset_ += n;
        left_ -= n;
        into = into.subspan(n);
        if (left_ == 0) {
            part_.clear();
            proto::ByteWriter(part_).U32(crc_);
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
    if (phase_ == Phase::kHeader && files_[index_].status == proto::Status::kOk) {
        // An empty file: its CRC follows at once.
        part_.assign(proto::kRecordCrcSize, 0);
        part_offset_ = 0;
        phase_ = Phase::kCrc;
        return true;
    }
    // The record is complete.
    return ++index_ >= files_.size() || NextRecord();
}

}  // namespace pdc
