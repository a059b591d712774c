/*
 * Serves the encoder's two callbacks: Open switches to a file, and ReadData hands out its bytes
 * through a read-ahead buffer. Open resets the buffer and left_, which ReadData uses up, so
 * reading needs a successful Open first. The record sizes are fixed at construction, so Open
 * refuses a file whose size has changed since.
 */
#include "pdc/record_source.h"

#include <algorithm>

namespace pdc {
namespace {

constexpr std::size_t kReadAhead = 256 * 1024;

}  // namespace

// Records reads files_, so files_ must stay declared before encoder_; the callbacks capture this
// and are tied to the object's address.
RecordSource::RecordSource(const Device& device, std::vector<File> files, proto::RecordForm form)
    : device_(device),
      files_(std::move(files)),
      encoder_(Records(files_), form,
               {[this](std::size_t i) { return Open(i); },
                [this](std::span<std::uint8_t> into) { return ReadData(into); }}) {}

std::vector<proto::RecordEncoder::Record> RecordSource::Records(const std::vector<File>& files) {
    std::vector<proto::RecordEncoder::Record> records;
    for (const auto& f : files) {
        const std::uint64_t offset = f.start ? f.start->offset : 0;
        // Size 1000 with start offset 300 gives 700 bytes; the offset must not exceed the size, as
        // the subtraction is unsigned.
        records.push_back({f.status, f.status == proto::Status::kOk ? f.size - offset : 0, f.start});
    }
    return records;
}

bool RecordSource::Open(std::size_t index) {
    const File& f = files_[index];
    const std::uint64_t offset = f.start ? f.start->offset : 0;
    // close() sets failbit when no file is open, so clear() has to follow it.
    file_.close();
    file_.clear();
    ahead_.clear();
    ahead_offset_ = 0;
    std::uint64_t size = 0;
    if (device_.OpenFile(f.path, file_, size) != Status::Ok || size != f.size) return false;
    file_.seekg(static_cast<std::streamoff>(offset));
    left_ = size - offset;
    return static_cast<bool>(file_);
}

bool RecordSource::ReadData(std::span<std::uint8_t> into) {
    while (!into.empty()) {
        if (ahead_offset_ == ahead_.size()) {
            // With 300 KiB left this takes 256 KiB, then 44; with nothing left the buffer stays
            // empty and the call fails.
            ahead_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadAhead, left_)));
            file_.read(reinterpret_cast<char*>(ahead_.data()),
                       static_cast<std::streamsize>(ahead_.size()));
            if (ahead_.empty() || file_.gcount() != static_cast<std::streamsize>(ahead_.size()))
                return false;
            left_ -= ahead_.size();
            ahead_offset_ = 0;
        }
        const std::size_t n = std::min(into.size(), ahead_.size() - ahead_offset_);
        std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(ahead_offset_), n, into.begin());
        ahead_offset_ += n;
        into = into.subspan(n);
    }
    return true;
}

}  // namespace pdc
