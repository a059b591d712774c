// Calls run to their end: the protocol's host side (proto::HostCall) decides, this moves the
// bytes between it, the channel and the PC files, and turns how a call ended into a code.
#include "link_rt.h"
#include "session.h"
#include "settings.h"
#include "trace.h"

#include <algorithm>

namespace linkrt {
namespace {

// The final acknowledgement or an ABORT is worth this much waiting for the line (and the line
// time of what it waits behind); the call is over either way.
constexpr Millis kLastWordBudget{250};

// The sender tops the queue up to this while the line takes it.
constexpr std::size_t kQueueLowWater = 2 * proto::kMaxFrameSize;

const char* KindText(proto::CallEnd::Kind kind) {
    using Kind = proto::CallEnd::Kind;
    switch (kind) {
        case Kind::kDone: return "done";
        case Kind::kRefused: return "refused";
        case Kind::kSilent: return "silent";
        case Kind::kDamaged: return "damaged";
        case Kind::kMalformed: return "malformed";
        case Kind::kLocal: return "PC file";
        case Kind::kBroken: return "port";
    }
    return "?";
}

}  // namespace

Millis Session::RetryInterval() const {
    return std::clamp(CurrentSettings().silence / 4, Millis(20), Millis(500));
}

proto::CallTiming Session::Timing(Millis retry) const {
    return {line_, CurrentSettings().silence.count(), retry.count()};
}

Millis Session::LastWordBudget() const {
    return kLastWordBudget + Millis(line_.Time(channel_->Queued()));
}

proto::CallEnd Session::Run(proto::HostCall& call, const Sink& sink, const Source& source) {
    std::optional<proto::CallEnd> end;
    const auto now = [this] { return proto::ToMillis(channel_->Now()); };
    const auto apply = [&](proto::CallStep step) {
        if (step.discard_output) channel_->DiscardOutput();
        for (const auto& frame : step.send) channel_->Queue(frame);
        if (step.end) end = std::move(step.end);
    };
    apply(call.Start(now(), channel_->Queued()));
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
        const auto wake = Clock::time_point(Millis(call.WakeAt(channel_->Queued())));
        const auto frame = channel_->Receive(wake);
        if (channel_->Broken()) {
            end = proto::CallEnd{proto::CallEnd::Kind::kBroken, {}, {}, "the port failed"};
            break;
        }
        apply(frame ? call.OnFrame(*frame, now(), channel_->Queued())
                    : call.OnTime(now(), channel_->Queued()));
        while (auto data = call.TakeData()) {
            if (sink && !sink(*data)) {
                apply(call.Fail("the PC file could not be written"));
                break;
            }
        }
    }
    channel_->Flush(LastWordBudget());
    return *end;
}

int Session::Finish(const proto::CallEnd& end) const {
    using Kind = proto::CallEnd::Kind;
    if (end.kind != Kind::kDone && TraceEnabled())
        Trace(std::string("call ended (") + KindText(end.kind) + "): " + end.why +
              (end.kind == Kind::kRefused
                   ? ", status " + std::to_string(static_cast<int>(end.status))
                   : ""));
    switch (end.kind) {
        case Kind::kDone: return LINK_RT_OK;
        case Kind::kRefused: return CodeForStatus(end.status);
        case Kind::kSilent:
        case Kind::kDamaged:
        case Kind::kBroken: return LINK_RT_CONNECTION_FAIL;
        case Kind::kMalformed: return LINK_RT_PROTOCOL_FAIL;
        case Kind::kLocal: return LINK_RT_PC_IO_FAIL;
    }
    return LINK_RT_PROTOCOL_FAIL;
}

Session::Reply Session::Transact(const proto::Frame& request, Millis retry) {
    auto call = proto::HostCall::Request(request, Timing(retry));
    proto::CallEnd end = Run(call, {}, {});
    return {Finish(end), std::move(end.response)};
}

}  // namespace linkrt
