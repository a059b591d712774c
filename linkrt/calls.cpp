// Calls run to their end: the protocol's host side (proto::HostCall) decides, this moves the
// bytes between it, the channel and the PC files.
#include "link_rt/link_rt.h"
#include "linkrt/session.h"
#include "linkrt/settings.h"
#include "linkrt/trace.h"
#include "protocol/timing.h"

#include <algorithm>

namespace linkrt {
namespace {

// The sender tops the queue up to this while the line takes it.
constexpr std::size_t kQueueLowWater = 2 * proto::kMaxFrameSize;

// With a progress callback, a call looks at where it stands at least this often.
constexpr Millis kProgressPoll{50};

}  // namespace

Millis Session::RetryInterval() const {
    return Millis(proto::RetryAfter(settings_.silence.count()));
}

proto::CallTiming Session::Timing(Millis retry) const {
    return {line_, settings_.silence.count(), retry.count()};
}

Millis Session::LastWordBudget() const {
    return Millis(proto::kLastWordTime + line_.Time(channel_->Queued()));
}

proto::CallResult Session::Run(proto::HostCall& call, const Sink& sink, const Source& source,
                               MeterFollows meter_follows, const Acked& acked) {
    std::optional<proto::CallResult> end;
    const auto now = [this] { return proto::ToMillis(channel_->Now()); };
    std::uint64_t lost_heard = 0;  // of the stream's lost frames, told to the link's code
    // The stream's losses to the link's code, and its coding to the stream, before frames go.
    const auto hear_coding = [&] { channel_->FollowCoding(call, lost_heard); };
    const auto apply = [&](proto::CallStep step) {
        hear_coding();
        if (step.discard_output) channel_->DiscardOutput();
        for (const auto& frame : step.send) channel_->Queue(frame);
        if (step.end) end = std::move(step.end);
    };
    std::uint64_t received = 0;
    // The caller's cancel, or a progress callback that stops the call, gives it up.
    const auto heed = [&] {
        if (end) return;
        if (acked && !acked(call.BytesAcked())) Cancel();
        if (meter_ && meter_follows == MeterFollows::kYes && !acked) {
            if (const auto size = call.Announced()) meter_->Announced(*size);
            if (!meter_->Update(sink ? received : call.BytesAcked(), now())) Cancel();
        }
        if (Cancelled()) {
            apply(call.Cancel());
            waker_.Clear();  // the flush of the ABORT must not find the wait ended at once
        }
    };
    apply(call.Start(now(), channel_->Queued()));
    heed();
    std::vector<std::uint8_t> chunk;
    while (!end) {
        // New stream frames while the queue has room for them.
        while (!end && source && channel_->Pending() < kQueueLowWater) {
            const auto n = call.WantsBytes();
            if (!n) break;
            chunk.resize(*n);
            if (*n && !source(chunk))
                apply(call.Fail("the PC file could not be read"));
            else
                apply(call.Supply(chunk, now(), channel_->Queued()));
        }
        if (end) break;
        Millis wake(call.WakeAt(channel_->Queued()));
        if (progress_) wake = std::min(wake, Millis(now()) + kProgressPoll);
        const auto read_before = channel_->BytesRead();
        auto frame = channel_->Receive(Clock::time_point(wake));
        if (!frame) {
            apply(call.Broke(std::move(frame).Error().why));
            break;
        }
        if (channel_->BytesRead() != read_before)
            call.BytesCame(proto::ToMillis(channel_->LastRead()));
        hear_coding();
        apply(*frame ? call.OnFrame(**frame, now(), channel_->Queued())
                     : call.OnTime(now(), channel_->Queued()));
        while (auto data = call.TakeData()) {
            if (sink && !sink(*data)) {
                apply(call.Fail("the PC file could not be written"));
                break;
            }
            received += data->size();
        }
        heed();
    }
    (void)channel_->Flush(LastWordBudget());  // the call is over either way
    return std::move(*end);
}

Result<proto::Frame> Session::Transact(const proto::Frame& request, Millis retry) {
    auto call = proto::HostCall::Request(request, Timing(retry));
    auto end = Run(call, {}, {});
    if (!end) return Fail(std::move(end).Error());
    return std::move(**end);  // a request that ends well ends with its response
}

}  // namespace linkrt
