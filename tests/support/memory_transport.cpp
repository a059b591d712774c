/*
 * Carries bytes between two endpoints through a pair of shared queues, each with its own lock and
 * condition variable. A write appends to one queue and wakes the reader waiting on it at the other
 * end. Closing either end marks both queues closed, so both sides see the break.
 */
#include "tests/support/memory_transport.h"

#include <algorithm>

namespace caddis_test {

using linkrt::Transport;

std::pair<std::unique_ptr<MemoryTransport>, std::unique_ptr<MemoryTransport>>
MemoryTransport::Pair() {
    auto a_to_b = std::make_shared<Pipe>();
    auto b_to_a = std::make_shared<Pipe>();
    // Crossed over: the pipe one end reads from is the one the other writes to. Shared ownership
    // keeps both pipes alive until the last end is gone.
    return {std::unique_ptr<MemoryTransport>(new MemoryTransport(b_to_a, a_to_b)),
            std::unique_ptr<MemoryTransport>(new MemoryTransport(a_to_b, b_to_a))};
}

MemoryTransport::~MemoryTransport() { Close(); }

Transport::ReadResult MemoryTransport::Read(std::span<std::uint8_t> into,
                                            Clock::time_point deadline) {
    std::unique_lock lock(in_->mutex);
    // A deadline already past does not wait, but still returns bytes that are there.
    in_->ready.wait_until(lock, deadline, [&] { return !in_->bytes.empty() || in_->closed; });
    // Bytes are looked at before the closed flag, so data written before a close is still
    // delivered, and only then does the read report the break.
    if (in_->bytes.empty()) return {in_->closed ? Status::kBroken : Status::kTimeout, 0};
    const std::size_t n = std::min(into.size(), in_->bytes.size());
    std::copy_n(in_->bytes.begin(), n, into.begin());
    in_->bytes.erase(in_->bytes.begin(), in_->bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return {Status::kData, n};
}

Transport::ExchangeResult WriteThenRead(Transport& transport, std::span<const std::uint8_t> out,
                                        std::span<std::uint8_t> into, Clock::time_point deadline) {
    using Status = Transport::Status;
    if (!out.empty()) {
        if (!transport.Write(out, deadline)) return {Status::kBroken};
        // With the present time as deadline this only collects what has already come. A timeout
        // here still counts as kData because the write succeeded: 10 bytes out and none back gives
        // kData, 0 and 10.
        const auto got = transport.Read(into, Clock::now());
        return {got.status == Status::kBroken ? Status::kBroken : Status::kData, got.count,
                out.size()};
    }
    const auto got = transport.Read(into, deadline);
    return {got.status, got.count, 0};
}

Transport::ExchangeResult MemoryTransport::Exchange(std::span<const std::uint8_t> out,
                                                    std::span<std::uint8_t> into,
                                                    Clock::time_point deadline) {
    // Writing never waits here: the far end takes everything at once.
    return WriteThenRead(*this, out, into, deadline);
}

bool MemoryTransport::Write(std::span<const std::uint8_t> bytes, Clock::time_point) {
    {
        // The lock ends with this block, before the notify, so the woken reader does not run
        // straight into a held mutex.
        std::lock_guard lock(out_->mutex);
        if (out_->closed) return false;
        out_->bytes.insert(out_->bytes.end(), bytes.begin(), bytes.end());
    }
    out_->ready.notify_all();
    return true;
}

void MemoryTransport::DiscardInput() {
    std::lock_guard lock(in_->mutex);
    // Drops only what this end has yet to read; bytes it wrote stay queued for the other end.
    in_->bytes.clear();
}

void MemoryTransport::Close() {
    for (auto* pipe : {in_.get(), out_.get()}) {
        {
            std::lock_guard lock(pipe->mutex);
            // Set under the mutex, so a reader between its check and its sleep cannot miss the
            // change. Closing twice does no harm.
            pipe->closed = true;
        }
        pipe->ready.notify_all();
    }
}

}  // namespace caddis_test
