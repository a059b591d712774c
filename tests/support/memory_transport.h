// Two connected in-memory transports: what one writes, the other reads. For tests.
#pragma once

#include "linkrt/transport.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace caddis_test {

using linkrt::Clock;

// Exchange for a transport whose writes never wait: writes all of out, then reads what has come
// (waiting until deadline only when there was nothing to write).
linkrt::Transport::ExchangeResult WriteThenRead(linkrt::Transport& transport,
                                                std::span<const std::uint8_t> out,
                                                std::span<std::uint8_t> into,
                                                Clock::time_point deadline);

class MemoryTransport : public linkrt::Transport {
public:
    // The two ends of a new pair.
    static std::pair<std::unique_ptr<MemoryTransport>, std::unique_ptr<MemoryTransport>> Pair();

    ~MemoryTransport() override;
    ExchangeResult Exchange(std::span<const std::uint8_t> out, std::span<std::uint8_t> into,
                            Clock::time_point deadline) override;
    ReadResult Read(std::span<std::uint8_t> into, Clock::time_point deadline) override;
    bool Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    void DiscardInput() override;
    void Close() override;

private:
    struct Pipe {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::uint8_t> bytes;
        bool closed = false;
    };
    MemoryTransport(std::shared_ptr<Pipe> in, std::shared_ptr<Pipe> out)
        : in_(std::move(in)), out_(std::move(out)) {}
    std::shared_ptr<Pipe> in_, out_;
};

}  // namespace caddis_test
