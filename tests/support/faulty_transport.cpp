/*
 * Turns bytes from the inner transport (Read) and from the device (Write) into frames and runs
 * each past the rules in Pass. What survives is either queued in its direction's out buffer by
 * Emit or parked in held until ReleaseDue lets it go by count or by time. ReleaseDue runs after
 * each frame and on each turn of Read's loop, so timed releases toward the host also depend on the
 * device calling Read. One mutex guards the rules, both directions and the record of received
 * frames; the inner transport is called outside it.
 */
#include "tests/support/faulty_transport.h"

#include "tests/support/memory_transport.h"

#include <algorithm>
#include <optional>

namespace caddis_test {
namespace {

using linkrt::Clock;
using Millis = std::chrono::milliseconds;
using proto::MessageType;

// Rests on the numeric order of the codes: HELLO up to, but not including, DATA.
bool IsRequest(std::uint8_t type) {
    return type >= proto::RequestCode(MessageType::kHello) &&
           type < proto::RequestCode(MessageType::kData);
}

// A type picks its requests and its responses alike.
bool OfTypes(const std::vector<MessageType>& types, std::uint8_t type) {
    return types.empty() || std::any_of(types.begin(), types.end(), [type](MessageType t) {
               return proto::RequestCode(t) == type || proto::ResponseCode(t) == type;
           });
}

}  // namespace

// Plain and Z forms both, so a stream's faults pick its frames whether or not it is compressed.
std::vector<proto::MessageType> StreamTypes() {
    return {MessageType::kData, MessageType::kDataEnd, MessageType::kDataZ, MessageType::kDataEndZ};
}

FaultyTransport::FaultyTransport(std::unique_ptr<linkrt::Transport> inner)
    : inner_(std::move(inner)) {}

FaultyTransport::~FaultyTransport() = default;

void FaultyTransport::Add(FrameFault fault) {
    std::lock_guard lock(mutex_);
    const std::uint32_t seed = fault.seed;
    rules_.push_back({std::move(fault), std::mt19937(seed)});
}

// Frames already held stay held and go on by their own count or time.
void FaultyTransport::ClearFaults() {
    std::lock_guard lock(mutex_);
    rules_.clear();
    to_device_.silent = to_host_.silent = false;
}

// The counts live in the rules, so ClearFaults brings the sum back to 0, and a frame picked by two
// rules counts twice.
int FaultyTransport::Picked() const {
    std::lock_guard lock(mutex_);
    int picked = 0;
    for (const auto& rule : rules_) picked += rule.picked;
    return picked;
}

std::vector<proto::Frame> FaultyTransport::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<proto::Frame> FaultyTransport::Requests() const {
    std::lock_guard lock(mutex_);
    std::vector<proto::Frame> requests;
    for (const auto& frame : received_)
        if (IsRequest(frame.type)) requests.push_back(frame);
    return requests;
}

// With skip 2 and count 1, the first two frames of the types only raise seen, the third is picked,
// and later ones fail the count test.
bool FaultyTransport::Picks(Rule& rule, const proto::Frame& frame) {
    const FrameFault& f = rule.fault;
    if (!OfTypes(f.types, frame.type)) return false;
    if (++rule.seen <= f.skip) return false;
    if (f.count >= 0 && rule.picked >= f.count) return false;
    // Drawn only for frames that got past the tests above, and not at all when chance is 1, so the
    // same frames in the same order give the same picks.
    if (f.chance < 1 && std::uniform_real_distribution<>(0, 1)(rule.random) >= f.chance)
        return false;
    ++rule.picked;
    return true;
}

// Needs mutex_ held. Rules see the frame in the order they were added, and one that drops it does
// not stop the later ones from counting it.
void FaultyTransport::Pass(Toward toward, const proto::Frame& frame) {
    Direction& d = Of(toward);
    // Noted before any fault applies, so BUSY carries the number of the host's latest request even
    // when that request is lost here.
    if (toward == Toward::kDevice && IsRequest(frame.type)) last_request_ = frame.seq;
    if (d.silent) return;
    bool drop = false;
    int copies = 1;
    Rule* corrupter = nullptr;
    const Rule* delayer = nullptr;
    std::optional<proto::Frame> rewritten;  // a copy only for the frames a fault rewrites
    for (auto& rule : rules_) {
        if (rule.fault.toward != toward || !Picks(rule, frame)) continue;
        switch (rule.fault.kind) {
            case FrameFault::Kind::kSilence: d.silent = true; return;
            case FrameFault::Kind::kDrop: drop = true; break;
            case FrameFault::Kind::kCorrupt: corrupter = &rule; break;
            case FrameFault::Kind::kDuplicate: copies = 2; break;
            case FrameFault::Kind::kDelay: delayer = &rule; break;
            case FrameFault::Kind::kRewrite:
                // A second rewrite works on the result of the first, while the rules go on picking
                // by the original frame.
                if (!rewritten) rewritten = frame;
                rule.fault.rewrite(*rewritten);
                break;
        }
    }
    // A drop wins over a duplicate, delay or rewrite picked for the same frame.
    if (drop) return;
    const proto::Frame& passed = rewritten ? *rewritten : frame;
    Outgoing out{passed, proto::EncodeFrame(passed), corrupter != nullptr};
    // Flips one bit after encoding, so the CRCs made from the good bytes no longer match.
    if (corrupter) out.bytes[corrupter->random() % out.bytes.size()] ^= 0x20;
    const auto now = Clock::now();
    for (int copy = 0; copy < copies; ++copy) {
        if (!delayer) {
            Emit(toward, out);
            continue;
        }
        const FrameFault& f = delayer->fault;
        const auto busy_every = toward == Toward::kHost ? f.busy_every : Millis(0);
        // Only the first such frame starts the clock; restarting it for another would put off a
        // BUSY already due.
        if (busy_every > Millis(0) && std::none_of(d.held.begin(), d.held.end(), SaysBusy))
            next_busy_ = now + busy_every;
        // With hold at 0 the time limit is never reached, so only overtaking frees the frame.
        d.held.push_back({out, d.passed,
                          f.hold > Millis(0) ? now + f.hold : Clock::time_point::max(),
                          f.overtaken_by, busy_every});
    }
}

// Damaged, repeated and released frames all raise passed, the count that overtaken_by is measured
// against.
void FaultyTransport::Emit(Toward toward, Outgoing frame) {
    Direction& d = Of(toward);
    d.out.insert(d.out.end(), frame.bytes.begin(), frame.bytes.end());
    ++d.passed;
    if (toward == Toward::kDevice && !frame.damaged) received_.push_back(std::move(frame.frame));
}

void FaultyTransport::ReleaseDue(Clock::time_point now) {
    for (Direction* d : {&to_device_, &to_host_}) {
        // A released frame passes the others still held: release until nothing more is due.
        for (bool released = true; released;) {
            released = false;
            for (auto it = d->held.begin(); it != d->held.end(); ++it) {
                // A frame held when passed was 5, with overtaken_by 2, goes on once passed is 7.
                const bool overtaken = it->overtaken_by > 0 &&
                                       d->passed - it->passed_at >= std::uint64_t(it->overtaken_by);
                if (!overtaken && now < it->until) continue;
                Outgoing frame = std::move(it->frame);
                d->held.erase(it);
                Emit(d == &to_device_ ? Toward::kDevice : Toward::kHost, std::move(frame));
                released = true;
                // The erase made the iterator invalid, so the scan starts again from the front.
                break;
            }
        }
    }
    const auto busy = std::find_if(to_host_.held.begin(), to_host_.held.end(), SaysBusy);
    if (busy != to_host_.held.end() && now >= next_busy_) {
        // Appended straight to the output, not through Pass or Emit, so a BUSY is neither picked
        // by a fault nor counted as overtaking a held frame.
        proto::AppendFrame({proto::RequestCode(MessageType::kBusy), 0, last_request_, {}},
                           to_host_.out);
        next_busy_ = now + busy->busy_every;
    }
}

// The latest moment Read may sleep to. Overtaking needs no entry, as it only comes about when a
// frame passes, and ReleaseDue runs then.
Clock::time_point FaultyTransport::NextEvent(Clock::time_point deadline) const {
    auto next = deadline;
    for (const Direction* d : {&to_device_, &to_host_})
        for (const auto& h : d->held) {
            next = std::min(next, h.until);
            if (SaysBusy(h)) next = std::min(next, next_busy_);
        }
    return next;
}

// Takes the mutex itself, so call it without. The bytes are swapped out first, which keeps a slow
// write from blocking the tests' calls.
bool FaultyTransport::FlushToHost(Clock::time_point deadline) {
    std::vector<std::uint8_t> out;
    {
        std::lock_guard lock(mutex_);
        out.swap(to_host_.out);
    }
    return out.empty() || inner_->Write(out, deadline);
}

linkrt::Transport::ReadResult FaultyTransport::Read(std::span<std::uint8_t> into,
                                                    Clock::time_point deadline) {
    read_buffer_.resize(into.size());
    for (;;) {
        const auto now = Clock::now();
        std::size_t n = 0;
        Clock::time_point wait_until;
        {
            std::lock_guard lock(mutex_);
            ReleaseDue(now);
            auto& ready = to_device_.out;
            n = std::min(into.size(), ready.size());
            std::copy_n(ready.begin(), n, into.begin());
            ready.erase(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(n));
            wait_until = NextEvent(deadline);
        }
        // Held frames and BUSY toward the host leave from here even while the device writes
        // nothing.
        FlushToHost(now + std::chrono::seconds(1));
        if (n > 0) return {Status::kData, n};
        if (now >= deadline) return {Status::kTimeout, 0};
        const auto got = inner_->Read(read_buffer_, wait_until);
        if (got.status == Status::kBroken) return {Status::kBroken, 0};
        // The wait may have ended early for a held frame, so a timeout here goes round again and
        // the deadline test above decides.
        if (got.status != Status::kData) continue;
        std::lock_guard lock(mutex_);
        std::vector<proto::Frame> frames;
        to_device_.decoder.Feed(std::span(read_buffer_.data(), got.count), frames);
        for (const auto& frame : frames) {
            Pass(Toward::kDevice, frame);
            // After each frame, not after the batch: with overtaken_by 1 and A held, A B C read
            // together go on as B A C, not B C A.
            ReleaseDue(Clock::now());
        }
    }
}

// True says nothing of the frames' fate: when all are dropped or held there is nothing to flush,
// and that counts as success.
bool FaultyTransport::Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
    {
        std::lock_guard lock(mutex_);
        std::vector<proto::Frame> frames;
        to_host_.decoder.Feed(bytes, frames);
        for (const auto& frame : frames) {
            Pass(Toward::kHost, frame);
            ReleaseDue(Clock::now());
        }
    }
    return FlushToHost(deadline);
}

// Goes through this object's own Write and Read, so both halves meet the faults.
linkrt::Transport::ExchangeResult FaultyTransport::Exchange(std::span<const std::uint8_t> out,
                                                            std::span<std::uint8_t> into,
                                                            Clock::time_point deadline) {
    return WriteThenRead(*this, out, into, deadline);
}

// Drops only bytes ready for the device; held frames still arrive later.
void FaultyTransport::DiscardInput() {
    {
        std::lock_guard lock(mutex_);
        to_device_.out.clear();
    }
    inner_->DiscardInput();
}

void FaultyTransport::Close() { inner_->Close(); }

}  // namespace caddis_test
