// The files of a PUT_FILES as their records arrive (file_records.h): each file begins on the
// drive when its record does, as a PUT's would, and is put in place as soon as its record is
// in and its CRC (and, continued, its digest) matched. The request bounds the records: one per
// file, in order, each of the size the request named; anything else ends the batch as a bad
// request. PUT_FILES_R says how many files, from the first, are in place.
#pragma once

#include "pdc/device.h"
#include "pdc/incoming_stream.h"
#include "protocol/file_records.h"
#include "protocol/messages.h"

#include <memory>
#include <optional>
#include <string>

namespace pdc {

class IncomingBatch : public IncomingStream {
public:
    // request: the PUT_FILES, its files checked for shape; stream_size its records' bytes.
    IncomingBatch(Device& device, proto::PutFilesRequest request, std::uint64_t stream_size);

    // The bytes of the stream a request's records take.
    static std::uint64_t StreamSize(const proto::PutFilesRequest& request);

    std::optional<proto::Status> Write(std::span<const std::uint8_t> bytes) override;
    proto::Status Complete(Clock::time_point now, std::string& why) override;
    void DropPart() override;
    proto::Frame Answer(std::uint32_t id, proto::Status status) const override;

private:
    bool Begin(std::size_t index, proto::Status status, std::uint64_t size);
    bool End(bool crc_ok);
    bool Stop(proto::Status status, std::string why);

    Device& device_;
    proto::PutFilesRequest request_;
    proto::RecordReader reader_;
    std::unique_ptr<IncomingFile> file_;  // the record being written
    std::size_t current_ = 0;
    std::uint8_t done_ = 0;
    std::optional<proto::Status> stopped_;
    std::string why_;
};

}  // namespace pdc
