// Frames over a transport: writes whole frames, reads and decodes with deadlines, numbers the
// requests, and traces what passes when the trace is on.
#pragma once

#include "frame.h"
#include "transport.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace linkrt {

using Millis = std::chrono::milliseconds;

class Channel {
public:
    explicit Channel(std::unique_ptr<Transport> transport);
    ~Channel();

    // A fresh request id: 1, 2, ... (0 is never used).
    std::uint32_t NextId();
    void ResetIds() { last_id_ = 0; }

    // Sends one frame now; false when the line broke (or would not take it within the
    // silence budget).
    bool Send(const proto::Frame& frame, Millis budget);
    // Queues a frame to go out with the next Send or Flush, or before Receive waits: stream
    // frames and acknowledgements go out in batches, not one write each.
    bool Queue(const proto::Frame& frame, Millis budget);
    bool Flush();
    // The next frame, or nothing when none arrived by deadline. A broken line sets Broken().
    // Queued frames are flushed before it waits.
    std::optional<proto::Frame> Receive(Clock::time_point deadline);
    bool Broken() const { return broken_; }
    void DiscardInput();

private:
    std::unique_ptr<Transport> transport_;
    proto::FrameDecoder decoder_;
    std::deque<proto::Frame> ready_;
    std::vector<proto::Frame> decoded_;
    std::vector<std::uint8_t> encoded_;    // queued, not yet written
    Millis budget_{0};
    std::vector<std::uint8_t> read_buffer_;
    std::uint32_t last_id_ = 0;
    bool broken_ = false;
};

}  // namespace linkrt
