// The bytes of a GET_FILES stream (file_records.h), made as they are asked for: each file is
// opened when its turn comes and read in large pieces, from where its record starts. The
// records name their files (the indexed form) on a link that agreed on it, and are plain for a
// host that did not.
#pragma once

#include "pdc/device.h"
#include "pdc/stream_source.h"
#include "protocol/file_records.h"
#include "protocol/messages.h"
#include "protocol/record_encoder.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pdc {

class RecordSource : public StreamSource {
public:
    struct File {
        std::string path;
        proto::Status status;
        std::uint64_t size;  // as the request found it: the whole file
        std::optional<proto::RecordStart> start = std::nullopt;  // when its record carries one
    };
    // At most kMaxGetFiles files, in the request's order.
    RecordSource(const Device& device, std::vector<File> files, proto::RecordForm form);

    // The stream's size.
    std::uint64_t Size() const override { return encoder_.Size(); }
    // Fills into with the stream's next bytes; false when a file cannot be read as it was
    // found (gone, or another size).
    bool Read(std::span<std::uint8_t> into) override { return encoder_.Read(into); }

private:
    static std::vector<proto::RecordEncoder::Record> Records(const std::vector<File>& files);
    bool Open(std::size_t index);
    bool ReadData(std::span<std::uint8_t> into);

    const Device& device_;
    std::vector<File> files_;
    proto::RecordEncoder encoder_;
    std::ifstream file_;
    std::vector<std::uint8_t> ahead_;  // read from the file, not sent yet
    std::size_t ahead_offset_ = 0;
    std::uint64_t left_ = 0;  // of the file, not yet read ahead
};

}  // namespace pdc
