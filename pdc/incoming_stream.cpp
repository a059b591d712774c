#include "pdc/incoming_stream.h"

#include "pdc/responses.h"

namespace pdc {

proto::Status IncomingPut::Complete(Clock::time_point now, std::string& why) {
    // The part and the stream make a file other than the host's: the part goes with it.
    if (digest_ && file_->WrittenDigest() != digest_) {
        why = "the file differs from its digest";
        return proto::Status::kBadCrc;
    }
    return ToWire(file_->Commit(now), 'C');
}

proto::Frame IncomingPut::Answer(std::uint32_t id, proto::Status status) const {
    return ResponseWith(proto::RequestCode(proto::MessageType::kPut), id, status);
}

}  // namespace pdc
