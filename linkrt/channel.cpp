#include "channel.h"

#include "messages.h"
#include "trace.h"


namespace linkrt {
namespace {

// Queued frames are written once they reach this much.
constexpr std::size_t kFlushAt = 32 * 1024;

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

bool Channel::Queue(const proto::Frame& frame, Millis budget) {
    if (broken_) return false;
    TraceFrame(">", frame);
    proto::AppendFrame(frame, encoded_);
    budget_ = budget;
    return encoded_.size() < kFlushAt || Flush();
}

bool Channel::Send(const proto::Frame& frame, Millis budget) {
    return Queue(frame, budget) && Flush();
}

bool Channel::Flush() {
    if (!broken_ && !encoded_.empty() && !transport_->Write(encoded_, Clock::now() + budget_))
        broken_ = true;
    encoded_.clear();
    return !broken_;
}

std::optional<proto::Frame> Channel::Receive(Clock::time_point deadline) {
    while (ready_.empty() && !broken_) {
        if (!Flush()) break;
        const auto got = transport_->Read(read_buffer_, deadline);
        if (got.status == Transport::Status::kBroken) broken_ = true;
        if (got.status != Transport::Status::kData) break;
        decoded_.clear();
        decoder_.Feed({read_buffer_.data(), got.count}, decoded_);
        for (auto& f : decoded_) ready_.push_back(std::move(f));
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
