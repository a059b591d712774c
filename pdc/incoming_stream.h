// What a stream toward the device lands in: one file (PUT) or the files of a batch
// (PUT_FILES, incoming_batch.h). The server moves the stream's bytes in and answers as this
// says; what a stream dropped before its end leaves is each file's to say (IncomingFile).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "pdc/drive.h"
#include "protocol/frame.h"
#include "protocol/messages.h"

namespace pdc {

class IncomingStream {
public:
    virtual ~IncomingStream() = default;
    // The stream's next bytes, in order. Nothing while all is well; else the status the
    // transfer ends with.
    virtual std::optional<proto::Status> Write(std::span<const std::uint8_t> bytes) = 0;
    // The stream is whole, its CRC and size matched: puts what is left in place and says how
    // the transfer ends; why says what check failed, if one did.
    virtual proto::Status Complete(Clock::time_point now, std::string& why) = 0;
    // The transfer failed its check or was refused: no part of it stays.
    virtual void DropPart() = 0;
    // The final response to request id with status.
    virtual proto::Frame Answer(std::uint32_t id, proto::Status status) const = 0;
};

// A PUT's one file; a continued PUT on a link that checks them whole is checked by digest.
class IncomingPut : public IncomingStream {
public:
    IncomingPut(std::unique_ptr<IncomingFile> file, std::optional<proto::Digest> digest)
        : file_(std::move(file)), digest_(digest) {}

    std::optional<proto::Status> Write(std::span<const std::uint8_t> bytes) override {
        if (file_->Write(bytes)) return std::nullopt;
        return proto::Status::kDeviceFail;
    }
    proto::Status Complete(Clock::time_point now, std::string& why) override;
    void DropPart() override { file_->DropPart(); }
    proto::Frame Answer(std::uint32_t id, proto::Status status) const override;

private:
    std::unique_ptr<IncomingFile> file_;
    std::optional<proto::Digest> digest_;
};

}  // namespace pdc
