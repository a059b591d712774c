/*
 * Feeds the arriving bytes to a record reader, whose callbacks begin a file on the device, write
 * its data, and check and commit it. Files are committed one at a time, so a failure leaves the
 * earlier ones in place, and the answer carries their count. The first failure is kept in
 * stopped_: later writes feed nothing more and return that same status, and Complete reports it
 * with its reason.
 */
#include "pdc/incoming_batch.h"

#include "pdc/responses.h"

namespace pdc {

// The reader takes its count from request_, since the parameter has been moved from by then;
// request_ must therefore stay declared before reader_. The callbacks capture this, so the batch
// must stay at one address.
IncomingBatch::IncomingBatch(Device& device, proto::PutFilesRequest request,
                             std::uint64_t stream_size)
    : device_(device),
      request_(std::move(request)),
      reader_({[this](std::size_t i, proto::Status s, std::uint64_t size,
                      const proto::RecordStart*) { return Begin(i, s, size); },
               [this](std::span<const std::uint8_t> data) {
                   return file_->Write(data) ||
                          Stop(proto::Status::kDeviceFail, "the drive took no more");
               },
               [this](bool crc_ok) { return End(crc_ok); }},
              proto::RecordForm::kIndexed, request_.files.size(), stream_size) {}

std::uint64_t IncomingBatch::StreamSize(const proto::PutFilesRequest& request) {
    std::uint64_t size = 0;
    for (const auto& f : request.files)
        size += proto::RecordSize(proto::RecordForm::kIndexed, proto::Status::kOk, f.size);
    return size;
}

// The result is always false, so a callback can return it directly to end the feed. Index 0 is
// reported as "file 1".
bool IncomingBatch::Stop(proto::Status status, std::string why) {
    stopped_ = status;
    why_ = "file " + std::to_string(current_ + 1) + ": " + std::move(why);
    return false;
}

bool IncomingBatch::Begin(std::size_t index, proto::Status status, std::uint64_t size) {
    current_ = index;  // the reader keeps it inside the request, and in its order
    const proto::PutFile& f = request_.files[index];
    // Checked before the device is asked for anything, so a record that disagrees with the request
    // begins no file.
    if (status != proto::Status::kOk || size != f.size)
        return Stop(proto::Status::kBadRequest, "a record other than the request named");
    const Status begun = device_.BeginFile(f.path, size, f.from ? &*f.from : nullptr, file_);
    if (begun != Status::Ok)
        return Stop(ToWire(begun, Device::DriveOf(f.path)), "the device cannot take it");
    return true;
}

bool IncomingBatch::End(bool crc_ok) {
    const auto& digest = request_.files[current_].digest;
    // Without a digest in the request the CRC alone decides. A failed file drops its part first,
    // so a later transfer cannot continue from bad data.
    if (!crc_ok || (digest && file_->WrittenDigest() != digest)) {
        file_->DropPart();
        return Stop(proto::Status::kBadCrc, crc_ok ? "the file differs from its digest"
                                                   : "the file failed its CRC check");
    }
    if (const Status committed = file_->Commit(device_.Now()); committed != Status::Ok)
        return Stop(ToWire(committed, Device::DriveOf(request_.files[current_].path)),
                    "the device could not put it in place");
    // Letting go of the committed file keeps a later DropPart away from it. If the third of five
    // files fails, done_ stays at 2.
    file_.reset();
    ++done_;
    return true;
}

std::optional<proto::Status> IncomingBatch::Write(std::span<const std::uint8_t> bytes) {
    // A feed can fail because a callback stopped the batch, and then that status stands. Otherwise
    // the records themselves were malformed, and the reader gives the reason.
    if (!stopped_ && !reader_.Feed(bytes) && !stopped_) {
        stopped_ = proto::Status::kBadRequest;
        why_ = reader_.Why();
    }
    return stopped_;
}

// The time passed in is not used, as each file took the device's time when its own record ended.
proto::Status IncomingBatch::Complete(Clock::time_point, std::string& why) {
    if (stopped_) {
        why = why_;
        return *stopped_;
    }
    if (reader_.Complete()) return proto::Status::kOk;
    why = reader_.Why();
    return proto::Status::kBadRequest;
}

void IncomingBatch::DropPart() {
    if (file_) file_->DropPart();
}

proto::Frame IncomingBatch::Answer(std::uint32_t id, proto::Status status) const {
    return proto::MakeFrame(proto::ResponseCode(proto::MessageType::kPutFiles), id,
                            proto::PutFilesResponse{status, done_});
}

}  // namespace pdc
