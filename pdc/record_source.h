// The bytes of a GET_FILES stream (file_records.h), made as they are asked for: each file is
// opened when its turn comes and read in large pieces. The records name their files (the
// indexed form) on a link that agreed on it, and are plain for a host that did not.
#pragma once

#include "pdc/device.h"
#include "pdc/stream_source.h"
#include "protocol/file_records.h"
#include "protocol/messages.h"

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace pdc {

class RecordSource : public StreamSource {
public:
    struct File {
        std::string path;
        proto::Status status;
        std::uint64_t size;  // as the request found it
    };
    // At most kMaxGetFiles files, in the request's order.
    RecordSource(const Device& device, std::vector<File> files, proto::RecordForm form);

    // The stream's size.
    std::uint64_t Size() const override;
    // Fills into with the stream's next bytes; false when a file cannot be read as it was
    // found (gone, or another size).
    bool Read(std::span<std::uint8_t> into) override;

private:
    enum class Phase { kHeader, kData, kCrc };
    // The next bytes of the current part of the current record into into.
    bool Next(std::span<std::uint8_t>& into);
    bool NextRecord();

    const Device& device_;
    std::vector<File> files_;
    proto::RecordForm form_;
    std::size_t index_ = 0;
    Phase phase_ = Phase::kHeader;
    std::vector<std::uint8_t> part_;  // the header or CRC being sent
    std::size_t part_offset_ = 0;
    std::ifstream file_;
    std::uint64_t left_ = 0;
    std::uint32_t crc_ = 0;
    std::vector<std::uint8_t> ahead_;  // read from the file, not sent yet
    std::size_t ahead_offset_ = 0;
};

}  // namespace pdc
