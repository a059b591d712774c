/*
 * Carries bytes between a host-side transport and a pdc::Server on a clock that only Step moves
 * on. The host's bytes wait in to_device_.transmit until Carry takes them to the device; the
 * device's output passes through device_pending_ and to_host_.transmit, then through Adapt into
 * host_received_, where the port's reads find it. A port call that cannot finish at once repeats
 * Step until it can or its deadline passes. Noise, cuts and host stalls are worked in along that
 * path, with flips and stalls drawn from generators seeded by the options.
 */
#include "tests/support/virtual_line.h"

#include <algorithm>
#include <bit>

namespace caddis_test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::uint64_t kBitsPerByte = 10;
// Credit is counted in baud times microseconds, so one bit costs a million units and the wire's
// rate stays in whole numbers.
constexpr std::uint64_t kMillionths = 1'000'000;
// While bytes move, the line runs in steps this long; while it is idle, in longer ones, which
// are still short beside every timer of either end.
constexpr microseconds kMovingStep = milliseconds(1);
constexpr microseconds kIdleStep = milliseconds(5);

}  // namespace

// The library's port: every wait on it runs the line until the wait is over.
class VirtualLine::HostPort : public linkrt::Transport {
public:
    explicit HostPort(VirtualLine& line) : line_(line) {}

    // Ends at the first bytes read, or once all of out is in the transmit buffer, even if none of
    // it has reached the wire. With an empty out only input or the deadline ends it. Both are
    // tried before the deadline is checked, so a deadline already past still gets one try, and a
    // partial write counts as kData.
    ExchangeResult Exchange(std::span<const std::uint8_t> out, std::span<std::uint8_t> into,
                            Clock::time_point deadline) override {
        line_.StallHost();
        ExchangeResult result{Status::kTimeout};
        for (;;) {
            result.written += Take(out.subspan(result.written));
            result.read = Give(into);
            if (result.read > 0 || (!out.empty() && result.written == out.size())) break;
            if (line_.now_ >= deadline) break;
            line_.Step(deadline);
        }
        if (result.read > 0 || result.written > 0) result.status = Status::kData;
        return result;
    }

    ReadResult Read(std::span<std::uint8_t> into, Clock::time_point deadline) override {
        line_.StallHost();
        for (;;) {
            if (const auto n = Give(into); n > 0) return {Status::kData, n};
            if (line_.now_ >= deadline) return {Status::kTimeout, 0};
            line_.Step(deadline);
        }
    }

    // True means buffered, not sent. On false, the bytes already taken stay queued and still go
    // out.
    bool Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
        line_.StallHost();
        for (std::size_t written = 0;;) {
            written += Take(bytes.subspan(written));
            if (written == bytes.size()) return true;
            if (line_.now_ >= deadline) return false;
            line_.Step(deadline);
        }
    }

    void DiscardInput() override { line_.host_received_.clear(); }
    void DiscardOutput() override { line_.to_device_.transmit.clear(); }
    std::size_t OutputQueued() override { return line_.to_device_.transmit.size(); }
    // Deadlines are compared with this clock, so a caller must build them from it and not from
    // real time.
    Clock::time_point Now() const override { return line_.now_; }
    void Close() override {}

private:
    // Puts into the transmit buffer what fits.
    std::size_t Take(std::span<const std::uint8_t> bytes) {
        auto& buffer = line_.to_device_.transmit;
        // Cannot wrap below zero: only Take adds to this buffer, and never more than the room
        // left.
        const std::size_t room = line_.options_.transmit_buffer - buffer.size();
        const std::size_t n = std::min(room, bytes.size());
        buffer.insert(buffer.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    std::size_t Give(std::span<std::uint8_t> into) {
        auto& received = line_.host_received_;
        const std::size_t n = std::min(into.size(), received.size());
        std::copy_n(received.begin(), n, into.begin());
        received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    VirtualLine& line_;
};

VirtualLine::VirtualLine(pdc::Server& device, Options options)
    // A fixed start, so that every run rounds the same times the same way.
    : device_(device),
      options_(options),
      now_(std::chrono::hours(1)),
      random_(options.seed),
      stall_random_(options.seed ^ 0x5741'4c4cu) {
    // Needs now_, options_ and stall_random_, which are all set by the time the body runs.
    DrawNextStall();
    if (options.error_model == linesim::ErrorModel::kUart) {
        const linesim::FaultSettings noise{options.seed, options.bit_error_rate, 0,
                                           linesim::ErrorModel::kUart};
        to_device_.uart.emplace(noise, linesim::Direction::kAtoB);
        to_host_.uart.emplace(noise, linesim::Direction::kBtoA);
    }
}

VirtualLine::~VirtualLine() = default;

std::unique_ptr<linkrt::Transport> VirtualLine::HostEnd() {
    return std::make_unique<HostPort>(*this);
}

bool VirtualLine::Busy() const {
    return !to_device_.transmit.empty() || !to_host_.transmit.empty() || !device_pending_.empty() ||
           device_.CanSendMore();
}

// At 115200 baud a step of 1 ms earns 115,200,000 units and a byte costs 10,000,000, so 11 bytes
// go and 5,200,000 units stay over; the next step then has 120,400,000 and carries 12.
std::vector<std::uint8_t> VirtualLine::Carry(Direction& d, microseconds dt) {
    if (d.transmit.empty()) {
        d.bit_credit = 0;  // an idle wire saves up nothing
        return d.uart ? ReadByUart(d, {}) : std::vector<std::uint8_t>{};
    }
    d.bit_credit += static_cast<std::uint64_t>(dt.count()) * options_.baud;
    const std::uint64_t byte_cost = kBitsPerByte * kMillionths;
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(d.bit_credit / byte_cost, d.transmit.size()));
    d.bit_credit -= n * byte_cost;
    d.on_wire += n;
    std::vector<std::uint8_t> carried(d.transmit.begin(),
                                      d.transmit.begin() + static_cast<std::ptrdiff_t>(n));
    d.transmit.erase(d.transmit.begin(), d.transmit.begin() + static_cast<std::ptrdiff_t>(n));
    if (d.uart) return ReadByUart(d, carried);
    // The bytes have already left the buffer, so a cut loses them instead of delaying them.
    if (now_ < cut_until_) return {};
    Flip(carried);
    return carried;
}

std::vector<std::uint8_t> VirtualLine::ReadByUart(Direction& d,
                                                  std::span<const std::uint8_t> carried) {
    std::vector<std::uint8_t> read;
    const bool cut = now_ < cut_until_;
    for (const std::uint8_t byte : carried) {
        // Bytes sent during a cut still pass through the model, which is told of the cut, but
        // their flips are not counted.
        const auto c = d.uart->Carry(byte, cut);
        if (!cut) flipped_ += static_cast<std::uint64_t>(std::popcount(c.verdict.flip_mask));
        if (c.read) read.push_back(*c.read);
    }
    // The wire falls idle (until the next step at least): a character under way ends.
    if (d.transmit.empty())
        if (const auto rest = d.uart->Rest()) read.push_back(*rest);
    return read;
}

linesim::UartReceiver::Counts VirtualLine::Reading(const Direction& d) {
    return d.uart ? d.uart->counts() : linesim::UartReceiver::Counts{};
}

// Must run on every step, even with nothing arrived, or a partial packet would never be released.
// With packets of 62 and 150 bytes held, 124 go at once and 26 wait for the timer.
void VirtualLine::Adapt(const std::vector<std::uint8_t>& arrived) {
    if (options_.receive_latency.count() == 0) {
        host_received_.insert(host_received_.end(), arrived.begin(), arrived.end());
        return;
    }
    if (adapter_.empty() && !arrived.empty()) adapter_since_ = now_;
    adapter_.insert(adapter_.end(), arrived.begin(), arrived.end());
    const std::size_t packet = options_.receive_packet;
    std::size_t sent = adapter_.size() / packet * packet;  // the full packets go at once
    if (adapter_.size() > sent && now_ >= adapter_since_ + options_.receive_latency)
        sent = adapter_.size();  // and the last, once its timer runs out
    if (sent == 0) return;
    host_received_.insert(host_received_.end(), adapter_.begin(),
                          adapter_.begin() + static_cast<std::ptrdiff_t>(sent));
    adapter_.erase(adapter_.begin(), adapter_.begin() + static_cast<std::ptrdiff_t>(sent));
    adapter_since_ = now_;  // what is left arrived in this step
}

void VirtualLine::DrawNextStall() {
    if (options_.host_stall.count() == 0) return;
    std::exponential_distribution<double> gap(1.0 / static_cast<double>(
                                                        options_.host_stall_every.count()));
    next_stall_ = now_ + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double, std::milli>(gap(stall_random_)));
}

// The wire and the device run on while the host does nothing. A stall may carry the clock past the
// caller's deadline; the caller then gets its one try and times out. The next gap is drawn only
// afterwards, so stalls never overlap.
void VirtualLine::StallHost() {
    if (now_ < next_stall_) return;
    ++stalls_;
    const auto until = now_ + options_.host_stall;
    while (now_ < until) Step(until);
    DrawNextStall();
}

std::optional<VirtualLine::Clock::time_point> VirtualLine::AdapterDue() const {
    if (adapter_.empty()) return std::nullopt;
    return adapter_since_ + options_.receive_latency;
}

void VirtualLine::Flip(std::vector<std::uint8_t>& bytes) {
    if (options_.bit_error_rate <= 0 || bytes.empty() ||
        to_device_.on_wire + to_host_.on_wire < options_.errors_after)
        return;
    // The gaps between flipped bits are geometric: one draw per flip, not per bit.
    std::geometric_distribution<std::uint64_t> gap(options_.bit_error_rate);
    const std::uint64_t bits = bytes.size() * 8;
    // The extra 1 moves past the bit just flipped. Gaps of 20 and then 7 flip bits 20 and 28,
    // which are bit 4 of byte 2 and bit 4 of byte 3.
    for (std::uint64_t bit = gap(random_); bit < bits; bit += 1 + gap(random_)) {
        bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        ++flipped_;
    }
}

void VirtualLine::Step(Clock::time_point limit) {
    const auto step = Busy() ? kMovingStep : kIdleStep;
    // Ends the step when the adapter's timer runs out, so a partial packet is not handed over
    // late.
    if (const auto due = AdapterDue(); due && *due > now_) limit = std::min(limit, *due);
    // At least one microsecond passes, even when limit is nearer than that; otherwise a waiting
    // loop could spin without the clock moving. On an idle line, a limit 12 ms away takes steps of
    // 5, 5 and 2 ms.
    const auto dt = std::max(
        microseconds(1), std::min(step, std::chrono::duration_cast<microseconds>(limit - now_)));
    now_ += dt;

    const auto arrived = Carry(to_device_, dt);
    if (!arrived.empty())
        device_.Receive(arrived, now_);
    else
        device_.LineQuiet(now_);
    device_.Tick(now_, device_pending_.size() + to_host_.transmit.size());
    // Checked before TakeOutput, so only output collected in earlier steps is dropped and what is
    // taken next survives.
    if (device_.TakeStaleOutput()) {
        // What the device's port has not sent goes, as the emulator flushes a real port.
        device_pending_.clear();
        to_host_.transmit.clear();
    }
    const auto made = device_.TakeOutput();
    device_pending_.insert(device_pending_.end(), made.begin(), made.end());
    // What does not fit stays in device_pending_, in order, for a later step.
    const std::size_t room = options_.transmit_buffer - to_host_.transmit.size();
    const std::size_t n = std::min(room, device_pending_.size());
    to_host_.transmit.insert(to_host_.transmit.end(), device_pending_.begin(),
                             device_pending_.begin() + static_cast<std::ptrdiff_t>(n));
    device_pending_.erase(device_pending_.begin(),
                          device_pending_.begin() + static_cast<std::ptrdiff_t>(n));

    // Comes after the buffer is filled, so output taken in this step can already use its share of
    // wire time.
    Adapt(Carry(to_host_, dt));
}

}  // namespace caddis_test
