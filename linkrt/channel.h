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

    // Sends one frame; false when the line broke (or would not take it within the silence
    // budget).
    bool Send(const proto::Frame& frame, Millis budget);
    // The next frame, or nothing when none arrived by deadline. A broken line sets Broken().
    std::optional<proto::Frame> Receive(Clock::time_point deadline);
    bool Broken() const { return broken_; }
    void DiscardInput();

private:
    std::unique_ptr<Transport> transport_;
    proto::FrameDecoder decoder_;
    std::deque<proto::Frame> ready_;
    std::vector<proto::Frame> decoded_;
    std::vector<std::uint8_t> encoded_;
    std::uint32_t last_id_ = 0;
    bool broken_ = false;
};

}  // namespace linkrt
