// Frames over a transport: writes whole frames, reads and decodes with deadlines, numbers the
// requests, and traces what passes when the trace is on.
#pragma once

#include "failure/failure.h"
#include "linkrt/transport.h"
#include "protocol/fec_link.h"
#include "protocol/frame.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace linkrt {

using Millis = std::chrono::milliseconds;
using caddis::Failure;
using caddis::Result;

class Channel {
public:
    // baud is the line rate, which bounds the quiet a frame's bytes may show between them.
    explicit Channel(std::unique_ptr<Transport> transport, unsigned baud = 115200);
    ~Channel();

    // A fresh request id: 1, 2, ... (0 is never used).
    std::uint32_t NextId();
    void ResetIds() { last_id_ = 0; }

    // Sends one frame now, with whatever was queued before it; fails when the line broke.
    // What the line does not take within the budget is dropped.
    Result<> Send(const proto::Frame& frame, Millis budget);
    // Queues a frame: it goes out while Receive waits, so stream frames and acknowledgements
    // leave as fast as the line takes them without holding up what arrives.
    void Queue(const proto::Frame& frame);
    // Writes everything queued, waiting at most budget, and drops what is left then (frames
    // that arrive meanwhile are kept for Receive). Fails when the line broke.
    Result<> Flush(Millis budget);
    // Drops what is queued here and what the port holds that has not gone out.
    void DiscardOutput();
    // Queued bytes the port has not taken yet.
    std::size_t Pending() const { return out_.size() - out_sent_; }
    // Bytes not yet on the line: queued here or held by the port.
    std::size_t Queued() const;
    // The time as the line sees it.
    Clock::time_point Now() const { return transport_->Now(); }
    // The next frame, or nothing when none arrived by deadline, the queue has drained (the
    // caller may want to queue more) or the link's waker ended the wait. Fails, with
    // LINK_RT_CONNECTION_FAIL, once the line broke.
    Result<std::optional<proto::Frame>> Receive(Clock::time_point deadline);
    // Frames already decoded and waiting for Receive.
    bool HasReady() const { return !ready_.empty(); }
    void DiscardInput();
    // Both ends agreed on coded frames (HELLO_R), or a new handshake begins.
    void AgreeFec(bool on, proto::Marks marks = proto::Marks::kNone) { fec_.Agree(on, marks); }
    std::size_t FecParity() const { return fec_.Parity(); }
    // The call's stream and the link's code tell each other what they know (FecLink::Follow).
    template <class Sender>
    void FollowCoding(Sender& sender, std::uint64_t& lost_heard) {
        fec_.Follow(sender, lost_heard);
    }
    // Bytes read from the line so far, whether or not they made intact frames, and when the
    // last of them were.
    std::uint64_t BytesRead() const { return bytes_read_; }
    Clock::time_point LastRead() const { return last_read_; }

private:
    static Failure LineBroke();
    // Writes and reads what the line allows until deadline, once.
    void Exchange(Clock::time_point deadline);

    std::unique_ptr<Transport> transport_;
    proto::FrameDecoder decoder_;
    proto::FecLink fec_{decoder_};
    std::deque<proto::Frame> ready_;
    std::vector<proto::Frame> decoded_;
    std::vector<std::uint8_t> out_;  // queued frames
    std::size_t out_sent_ = 0;       // of which the line has taken this many
    std::vector<std::uint8_t> read_buffer_;
    std::uint32_t last_id_ = 0;
    bool broken_ = false;
    bool woken_ = false;
    std::uint64_t bytes_read_ = 0;
    Clock::time_point last_read_{};
};

}  // namespace linkrt
