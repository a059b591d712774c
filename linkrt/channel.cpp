#include "linkrt/channel.h"

#include "link_rt/link_rt.h"

#include "linkrt/trace.h"
#include "protocol/messages.h"

#include <algorithm>

namespace linkrt {
namespace {

void TraceFrame(const char* direction, const proto::Frame& f) {
    if (!TraceEnabled()) return;
    Trace(std::string(direction) + " " + proto::Describe(f));
}

}  // namespace

Channel::Channel(std::unique_ptr<Transport> transport, unsigned baud)
    : transport_(std::move(transport)),
      decoder_(proto::FrameGapLimit(baud)),
      read_buffer_(64 * 1024) {
    fec_.SetTrace([](const std::string& line) {
        if (TraceEnabled()) Trace(line);
    });
}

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
    fec_.Append(frame, out_);
}

Result<> Channel::Send(const proto::Frame& frame, Millis budget) {
    Queue(frame);
    return Flush(budget);
}

Result<> Channel::Flush(Millis budget) {
    const auto start = Now();
    while (!broken_ && Pending() > 0 && Now() < start + budget) Exchange(start + budget);
    // What the line would not take in time is dropped rather than left to hold up the next
    // request; the peer gives up a frame cut short once the line stays quiet inside it.
    out_.clear();
    out_sent_ = 0;
    if (broken_) return LineBroke();
    return {};
}

void Channel::DiscardOutput() {
    out_.clear();
    out_sent_ = 0;
    transport_->DiscardOutput();
}

std::size_t Channel::Queued() const { return Pending() + transport_->OutputQueued(); }

void Channel::Exchange(Clock::time_point deadline) {
    // A frame begun and not finished is given up once the line has been quiet inside it for
    // too long: the wait ends then to look.
    auto wake = deadline;
    if (const auto gives_up = decoder_.GivesUpAt())
        wake = std::min(wake, Clock::time_point(Millis(*gives_up)));
    const auto got = transport_->Exchange({out_.data() + out_sent_, Pending()}, read_buffer_, wake);
    out_sent_ += got.written;
    bytes_read_ += got.read;
    if (got.read > 0) last_read_ = Now();
    if (got.status == Transport::Status::kBroken) broken_ = true;
    if (got.status == Transport::Status::kWoken) woken_ = true;
    const proto::Millis now = proto::ToMillis(Now());
    decoded_.clear();
    if (got.read > 0) {
        decoder_.Feed({read_buffer_.data(), got.read}, decoded_, now);
    } else if (!broken_) {
        decoder_.LineQuiet(now, decoded_);  // nothing was waiting
    }
    for (auto& f : decoded_) {
        fec_.Received(f);
        ready_.push_back(std::move(f));
    }
}

Result<std::optional<proto::Frame>> Channel::Receive(Clock::time_point deadline) {
    // The first exchange always looks (bytes waiting are never hidden by a deadline that
    // passed while the caller was busy); after it the deadline holds even while bytes keep
    // coming that make no frame, as a peer sending garbage would have it.
    woken_ = false;
    for (bool first = true; ready_.empty() && !broken_ && !woken_ && (first || Now() < deadline);
         first = false) {
        const bool had_output = Pending() > 0;
        Exchange(deadline);
        // The queue drained: the caller may queue more.
        if (had_output && Pending() == 0) break;
    }
    std::optional<proto::Frame> frame;
    if (!ready_.empty()) {
        frame = std::move(ready_.front());
        ready_.pop_front();
        TraceFrame("<", *frame);
    }
    if (broken_) return LineBroke();
    return frame;
}

Failure Channel::LineBroke() { return {LINK_RT_CONNECTION_FAIL, "the port failed"}; }

void Channel::DiscardInput() {
    transport_->DiscardInput();
    decoder_.Reset();
    ready_.clear();
}

}  // namespace linkrt
