// What a stream the device sends is read from: a listing held in memory, a file read as it
// goes, or the records of a GET_FILES (record_source.h). The server cuts its frames from it.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <vector>

namespace pdc {

class StreamSource {
public:
    virtual ~StreamSource() = default;
    // The stream's size.
    virtual std::uint64_t Size() const = 0;
    // Fills bytes with the stream's next bytes; false when they cannot be read as they were
    // when the stream began (a file that shrank or went).
    virtual bool Read(std::span<std::uint8_t> bytes) = 0;
};

// A LIST's entries, encoded before the stream begins.
class ListingSource : public StreamSource {
public:
    explicit ListingSource(std::vector<std::uint8_t> listing) : listing_(std::move(listing)) {}
    std::uint64_t Size() const override { return listing_.size(); }
    bool Read(std::span<std::uint8_t> bytes) override;

private:
    std::vector<std::uint8_t> listing_;
    std::size_t offset_ = 0;
};

// A GET's file from where it stands to its end, size bytes, read in large pieces from which
// frames are cut.
class FileSource : public StreamSource {
public:
    FileSource(std::ifstream file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::span<std::uint8_t> bytes) override;

private:
    static constexpr std::size_t kReadAhead = 256 * 1024;
    std::ifstream file_;
    std::uint64_t size_;
    std::vector<std::uint8_t> ahead_;
    std::size_t ahead_offset_ = 0;
};

}  // namespace pdc
