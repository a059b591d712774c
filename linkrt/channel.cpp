#include "channel.h"

#include "messages.h"
#include "trace.h"

#include <array>

namespace linkrt {
namespace {

void TraceFrame(const char* direction, const proto::Frame& f) {
    if (!TraceEnabled()) return;
    Trace(std::string(direction) + " " + proto::MessageName(f.type) + " seq " +
          std::to_string(f.seq) + " tag " + std::to_string(f.tag) + " len " +
          std::to_string(f.payload.size()));
}

}  // namespace

Channel::Channel(std::unique_ptr<Transport> transport) : transport_(std::move(transport)) {}

Channel::~Channel() {
    if (transport_) transport_->Close();
}

std::uint32_t Channel::NextId() {
    if (++last_id_ == 0) last_id_ = 1;
    return last_id_;
}

bool Channel::Send(const proto::Frame& frame, Millis budget) {
    if (broken_) return false;
    TraceFrame(">", frame);
    encoded_.clear();
    proto::AppendFrame(frame, encoded_);
    if (!transport_->Write(encoded_, Clock::now() + budget)) broken_ = true;
    return !broken_;
}

std::optional<proto::Frame> Channel::Receive(Clock::time_point deadline) {
    std::array<std::uint8_t, 8192> buffer;
    while (ready_.empty() && !broken_) {
        const auto got = transport_->Read(buffer, deadline);
        if (got.status == Transport::Status::kBroken) broken_ = true;
        if (got.status != Transport::Status::kData) break;
        decoded_.clear();
        decoder_.Feed({buffer.data(), got.count}, decoded_);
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
