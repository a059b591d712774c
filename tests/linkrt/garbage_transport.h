// A peer that never stops talking nonsense: every read brings a buffer of bytes that hold sync
// pairs and make no frame, at once, for as long as the flood lasts. Before the flood it may
// answer the handshake honestly, so that a link can be opened to it. The flood ends by itself
// after a while, so that a library that waits for the garbage to stop fails a test instead of
// hanging it.
#pragma once

#include "linkrt/transport.h"
#include "protocol/frame.h"
#include "protocol/messages.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

namespace caddis_test {

class GarbageTransport : public linkrt::Transport {
public:
    static constexpr auto kFloodLasts = std::chrono::seconds(10);

    explicit GarbageTransport(bool answers_hello) : answers_hello_(answers_hello) {}

    ExchangeResult Exchange(std::span<const std::uint8_t> out, std::span<std::uint8_t> into,
                            linkrt::Clock::time_point deadline) override {
        Take(out);
        const auto got = Read(into, deadline);
        return {got.status == Status::kTimeout && !out.empty() ? Status::kData : got.status,
                got.count, out.size()};
    }

    ReadResult Read(std::span<std::uint8_t> into, linkrt::Clock::time_point) override {
        if (!pending_.empty()) {
            const std::size_t n = std::min(into.size(), pending_.size());
            std::copy_n(pending_.begin(), n, into.begin());
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
            return {Status::kData, n};
        }
        if (!flood_started_) return {Status::kTimeout, 0};
        if (linkrt::Clock::now() - *flood_started_ > kFloodLasts) return {Status::kTimeout, 0};
        for (std::size_t i = 0; i < into.size(); ++i)
            into[i] = i % 61 == 0   ? proto::kSync0
                      : i % 61 == 1 ? proto::kSync1
                                    : static_cast<std::uint8_t>(random_());
        return {Status::kData, into.size()};
    }

    bool Write(std::span<const std::uint8_t> bytes, linkrt::Clock::time_point) override {
        Take(bytes);
        return true;
    }
    void DiscardInput() override {}
    void Close() override {}

private:
    // Answers HELLO once, then floods from the next read on.
    void Take(std::span<const std::uint8_t> bytes) {
        std::vector<proto::Frame> frames;
        decoder_.Feed(bytes, frames);
        for (const auto& f : frames) {
            if (flood_started_) continue;
            if (answers_hello_ && f.type == proto::RequestCode(proto::MessageType::kHello)) {
                proto::HelloResponse hello;
                hello.model = "GARBAGE";
                proto::AppendFrame(
                    proto::MakeFrame(proto::ResponseCode(proto::MessageType::kHello), f.seq, hello),
                    pending_);
            } else {
                flood_started_ = linkrt::Clock::now();
            }
        }
        if (!answers_hello_ && !flood_started_) flood_started_ = linkrt::Clock::now();
    }

    bool answers_hello_;
    proto::FrameDecoder decoder_;
    std::vector<std::uint8_t> pending_;
    std::optional<linkrt::Clock::time_point> flood_started_;
    std::mt19937 random_{17};
};

}  // namespace caddis_test
