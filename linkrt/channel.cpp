#include "channel.h"

#include "messages.h"
#include "trace.h"


namespace linkrt {
namespace {

void TraceFrame(const char* direction, const proto::Frame& f) {
    if (!TraceEnabled()) return;
    Trace(std::string(direction) + " " + proto::MessageName(f.type) + " seq " +
          std::to_string(f.seq) + " tag " + std::to_string(f.tag) + " len " +
          std::to_string(f.payload.size()));
}

}  // namespace

Channel::Channel(std::unique_ptr<Transport> transport)
    : transport_(std::move(transport)), read_buffer_(64 * 1024) {}

Channel::~Channel() {
    if (transport_) transport_->Close();
}

std::uint32_t Channel::NextId() {
    if (++last_id_ == 0) last_id_ = 1;
    return last_id_;
}

void Channel::Queue(const proto::Frame& frame) {
    TraceFrame(">", frame);
    if (out_sent_ == out_.size()) {
        out_.clear();
        out_sent_ = 0;
    }
    proto::AppendFrame(frame, out_);
}

bool Channel::Send(const proto::Frame& frame, Millis budget) {
    Queue(frame);
    return Flush(budget);
}

bool Channel::Flush(Millis budget) {
    if (!broken_ && Pending() > 0) {
        const auto start = Clock::now();
        if (!transport_->Write({out_.data() + out_sent_, Pending()}, start + budget))
            broken_ = true;
        write_time_ += Clock::now() - start;
    }
    out_.clear();
    out_sent_ = 0;
    return !broken_;
}

std::optional<proto::Frame> Channel::Receive(Clock::time_point deadline) {
    // The first exchange always looks (bytes waiting are never hidden by a deadline that
    // passed while the caller was busy); after it the deadline holds even while bytes keep
    // coming that make no frame, as a peer sending garbage would have it.
    for (bool first = true; ready_.empty() && !broken_ && (first || Clock::now() < deadline);
         first = false) {
        const bool had_output = Pending() > 0;
        const auto got = transport_->Exchange({out_.data() + out_sent_, Pending()},
                                              read_buffer_, deadline);
        out_sent_ += got.written;
        if (got.status == Transport::Status::kBroken) broken_ = true;
        if (got.read > 0) {
            decoded_.clear();
            decoder_.Feed({read_buffer_.data(), got.read}, decoded_);
            for (auto& f : decoded_) ready_.push_back(std::move(f));
        } else if (got.status != Transport::Status::kData || (had_output && Pending() == 0)) {
            break;  // the deadline passed, or the queue drained: the caller may queue more
        }
    }
    if (ready_.empty()) return std::nullopt;
    proto::Frame frame = std::move(ready_.front());
    ready_.pop_front();
    TraceFrame("<", frame);
    return frame;
}

void Channel::DiscardInput() {
    transport_->DiscardInput();
    decoder_.Reset();
    ready_.clear();
}

}  // namespace linkrt
