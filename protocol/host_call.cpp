#include "protocol/host_call.h"

#include "link_rt/link_rt.h"

#include <algorithm>

namespace proto {
namespace {

std::string Ms(Millis ms) { return std::to_string(ms) + " ms"; }

}  // namespace

int CodeForStatus(Status status) {
    switch (status) {
        case Status::kOk: return LINK_RT_OK;
        case Status::kInvalidPath: return LINK_RT_INVALID_PATH;
        case Status::kNotFound: return LINK_RT_NOT_FOUND;
        case Status::kUnformattedC: return LINK_RT_DISK_C_UNFORMATTED;
        case Status::kUnformattedD: return LINK_RT_DISK_D_UNFORMATTED;
        case Status::kNoFirmware: return LINK_RT_NO_FIRMWARE;
        case Status::kBadFirmware: return LINK_RT_BAD_FIRMWARE;
        case Status::kDeviceFail:
        case Status::kDiskFull:
        case Status::kAborted: return LINK_RT_DEVICE_FAIL;
        case Status::kBadCrc: return LINK_RT_CONNECTION_FAIL;
        case Status::kBadRequest:
        case Status::kUnsupported: break;
    }
    return LINK_RT_PROTOCOL_FAIL;
}

HostCall::HostCall(Kind kind, Frame request, CallTiming timing)
    : kind_(kind), request_(std::move(request)), timing_(timing), tag_(StreamTag(request_.seq)) {}

HostCall HostCall::Request(Frame request, CallTiming timing) {
    return HostCall(Kind::kRequest, std::move(request), timing);
}

HostCall HostCall::Receive(Frame request, std::uint64_t max_size, Announce announce,
                           bool leave_last_ack, CallTiming timing, bool long_frames) {
    HostCall call(Kind::kReceive, std::move(request), timing);
    call.receiver_.emplace(call.tag_, max_size, long_frames);
    call.announce_ = std::move(announce);
    call.leave_last_ack_ = leave_last_ack;
    return call;
}

HostCall HostCall::Send(Frame put, std::uint64_t size, StreamConfig config, CallTiming timing) {
    HostCall call(Kind::kSend, std::move(put), timing);
    call.sender_.emplace(call.tag_, size, config);
    return call;
}

CallStep HostCall::Start(Millis now, std::size_t queued) {
    started_ = heard_ = moved_ = now;
    CallStep step;
    SendRequest(step, now, queued);
    return step;
}

void HostCall::SendRequest(CallStep& step, Millis now, std::size_t queued) {
    step.send.push_back(request_);
    const std::size_t ahead = queued + request_.payload.size() + kFrameOverhead;
    retry_at_ = now + timing_.retry + timing_.line.Time(ahead + kLongestReply);
}

Millis HostCall::SilentAt(std::size_t queued) const {
    const std::size_t longest_frame =
        std::max(kLongestReply, timing_.line.LargestChunk() + kFrameOverhead);
    return heard_ + timing_.silence + timing_.line.Time(queued + 2 * kLongestReply + longest_frame);
}

Millis HostCall::WakeAt(std::size_t queued) const {
    Millis wake = SilentAt(queued);
    switch (kind_) {
        case Kind::kRequest: wake = std::min(wake, retry_at_); break;
        case Kind::kReceive:
            if (!size_) wake = std::min(wake, retry_at_);
            if (const auto at = ack_.DueAt()) wake = std::min(wake, *at);
            if (const auto at = ack_.AgainAt(); at && size_ && !receiver_->Received())
                wake = std::min(wake, *at);
            break;
        case Kind::kSend:
            if (const auto timer = sender_->NextTimer(queued)) wake = std::min(wake, *timer);
            if (!accepted_ || sender_->Done()) wake = std::min(wake, retry_at_);
            break;
    }
    return wake;
}

bool HostCall::IsStreamFrame(const Frame& f) const { return f.tag == tag_ && IsStreamData(f.type); }

bool HostCall::IsOurs(const Frame& f) const {
    if (IsStreamData(f.type) || f.type == RequestCode(MessageType::kAck) ||
        f.type == RequestCode(MessageType::kProbe))
        return f.tag == tag_;
    return f.seq == request_.seq;
}

bool HostCall::Answered() const {
    switch (kind_) {
        case Kind::kRequest: return ended_;
        case Kind::kReceive: return size_.has_value();
        case Kind::kSend: return accepted_;
    }
    return true;
}

void HostCall::Repeated(Millis now, Millis limit) {
    if (now - moved_ < limit) heard_ = now;
}

CallStep HostCall::OnFrame(const Frame& frame, Millis now, std::size_t queued) {
    CallStep step;
    if (ended_) return step;
    // The tail of an earlier exchange, which the answer is queued behind.
    if (!Answered() && !IsOurs(frame)) heard_ = now;
    switch (kind_) {
        case Kind::kRequest: OnRequestFrame(step, frame, now, queued); break;
        case Kind::kReceive: OnReceiveFrame(step, frame, now); break;
        case Kind::kSend: OnSendFrame(step, frame, now); break;
    }
    if (!ended_) Check(step, now, queued);
    return step;
}

void HostCall::BytesCame(Millis at) {
    // Only in a stream the device has answered (a request's answer comes in one short frame);
    // and bytes that make no frame move no stream on, so they are life no longer after its
    // last progress than a frame sent again is. They came while the caller waited: up to then.
    if (ended_ || kind_ == Kind::kRequest || !Answered()) return;
    heard_ = std::max(heard_, std::min(at, moved_ + 2 * timing_.silence));
}

CallStep HostCall::OnTime(Millis now, std::size_t queued) {
    CallStep step;
    if (!ended_) Check(step, now, queued);
    return step;
}

void HostCall::Aborted(CallStep& step, const Frame& frame) {
    const auto abort = Parse<AbortMessage>(frame);
    step.discard_output = kind_ == Kind::kSend;  // what is queued for the stream is of no use
    if (abort)
        End(step, Ending::kRefused, "the device aborted the call", abort->reason);
    else
        End(step, Ending::kMalformed, "a malformed ABORT");
}

void HostCall::OnRequestFrame(CallStep& step, const Frame& f, Millis now, std::size_t queued) {
    heard_ = now;
    if (f.seq != request_.seq) return;
    if (f.type == ResponseCode(static_cast<MessageType>(request_.type))) {
        ended_ = true;
        ending_ = Ending::kDone;
        step.end = CallResult(std::optional(f));
    } else if (f.type == RequestCode(MessageType::kBusy)) {
        retry_at_ = now + timing_.retry + timing_.line.Time(queued + kLongestReply);
    } else if (f.type == RequestCode(MessageType::kAbort)) {
        Aborted(step, f);
    }
}

void HostCall::OnReceiveFrame(CallStep& step, const Frame& f, Millis now) {
    const std::uint32_t id = request_.seq;
    if (f.seq == id && f.type == ResponseCode(static_cast<MessageType>(request_.type))) {
        const auto announced = announce_(f);
        if (!announced)
            return Abort(step, Status::kBadRequest, Ending::kMalformed,
                         "a malformed response: " + Describe(f));
        if (announced->first != Status::kOk)
            return End(step, Ending::kRefused, "the device refused", announced->first);
        if (!size_) {
            if (announced->second > receiver_->MaxSize())
                return Abort(step, Status::kBadRequest, Ending::kMalformed,
                             "a stream of " + std::to_string(announced->second) +
                                 " bytes announced, more than it may be");
            size_ = announced->second;
            receiver_->SetMaxSize(*size_);
            heard_ = moved_ = now;
        }
    } else if (IsStreamFrame(f)) {
        last_frame_bytes_ = f.payload.size() + kFrameOverhead;
        const auto before = receiver_->FramesAccepted();
        if (receiver_->OnFrame(f)) ack_.Owe(now);
        if (receiver_->FramesAccepted() != before) moved_ = now;
        // A frame sent again is life too, for a while: a noisy line may take many tries for
        // one, but a device that hears nothing of ours repeats itself forever.
        Repeated(now, 2 * timing_.silence);
    } else if (const auto answer = receiver_->OnProbe(f)) {
        // The device asks what has come: the answer stands for any acknowledgement owed.
        step.send.push_back(*answer);
        ack_.Sent(now, AckAgainAfter(timing_.line, last_frame_bytes_));
        Repeated(now, 2 * timing_.silence);
    } else if (f.seq == id && f.type == RequestCode(MessageType::kAbort)) {
        Aborted(step, f);
    } else if (f.seq == id && f.type == RequestCode(MessageType::kBusy)) {
        Repeated(now, kLongestBusy);
    }
}

void HostCall::OnSendFrame(CallStep& step, const Frame& f, Millis now) {
    const std::uint32_t id = request_.seq;
    if (f.tag == tag_ && f.type == RequestCode(MessageType::kAck)) {
        const auto ack = ParseAck(f);
        if (!ack) return;
        const bool acceptance = !accepted_;
        accepted_ = true;
        const auto before = sender_->FramesAcked() + sender_->PiecesAcked();
        sender_->OnAck(*ack, now);
        if (sender_->FramesAcked() + sender_->PiecesAcked() != before || acceptance) moved_ = now;
        // An acknowledgement that moves nothing on is life too, for a while: on a noisy line
        // a frame may take many tries, but a device that hears nothing of ours repeats its
        // acknowledgement forever.
        Repeated(now, 2 * timing_.silence);
        if (sender_->Done()) retry_at_ = now + timing_.retry;
    } else if (f.seq == id && f.type == (request_.type | kResponseBit)) {
        // PUT_R is a status; PUT_FILES_R a status and how many files are in place.
        std::optional<Status> answer;
        if (request_.type == RequestCode(MessageType::kPutFiles)) {
            if (const auto r = Parse<PutFilesResponse>(f)) answer = r->status;
        } else if (const auto r = Parse<StatusResponse>(f)) {
            answer = r->status;
        }
        if (answer) response_ = f;
        if (!answer)
            return Abort(step, Status::kBadRequest, Ending::kMalformed,
                         "a malformed response: " + Describe(f));
        if (*answer != Status::kOk) {
            // Refused: what is still queued for the stream would only hold up the next call.
            step.discard_output = true;
            return End(step, Ending::kRefused, "the device refused", *answer);
        }
        if (!sender_->EndSent())  // success before the whole stream went out is a lie
            return Abort(step, Status::kBadRequest, Ending::kMalformed,
                         "success before the stream was sent");
        End(step, Ending::kDone, {});
    } else if (f.seq == id && f.type == RequestCode(MessageType::kAbort)) {
        Aborted(step, f);
    } else if (f.seq == id && f.type == RequestCode(MessageType::kBusy)) {
        Repeated(now, kLongestBusy);
    }
}

void HostCall::Check(CallStep& step, Millis now, std::size_t queued) {
    switch (kind_) {
        case Kind::kRequest:
            if (now >= SilentAt(queued))
                return End(step, Ending::kSilent, "no answer for " + Ms(now - heard_));
            if (now - started_ >= kLongestBusy)
                return End(step, Ending::kSilent, "no answer after " + Ms(now - started_));
            if (now >= retry_at_) SendRequest(step, now, queued);
            return;
        case Kind::kReceive:
            CheckReceive(step, now);
            if (ended_) return;
            if (!size_ && now - started_ >= kLongestBusy)
                return Abort(step, Status::kAborted, Ending::kSilent,
                             "no answer after " + Ms(now - started_));
            if (now >= SilentAt(queued))
                return Abort(step, Status::kAborted, Ending::kSilent,
                             "the stream stood still for " + Ms(now - heard_));
            if (!size_ && now >= retry_at_) SendRequest(step, now, queued);
            return;
        case Kind::kSend: CheckSend(step, now, queued); return;
    }
}

void HostCall::CheckReceive(CallStep& step, Millis now) {
    auto& receiver = *receiver_;
    const bool again = size_ && !receiver.Received() && ack_.AgainDue(now);
    if (ack_.Owed() && receiver.Received() && leave_last_ack_) {
        ack_.Clear();
    } else if ((ack_.Owed() && (receiver.Received() || ack_.Due(now))) || again) {
        step.send.push_back(MakeAckFrame(tag_, receiver.CurrentAck()));
        ack_.Sent(now, AckAgainAfter(timing_.line, last_frame_bytes_));
    }
    if (receiver.Failed())
        return Abort(step, Status::kBadCrc, Ending::kDamaged,
                     "the stream failed its check or carried too much");
    if (size_ && receiver.Received()) {
        if (receiver.BytesReceived() != *size_)  // shorter than announced
            return End(step, Ending::kMalformed,
                       "a stream of " + std::to_string(receiver.BytesReceived()) + " bytes, " +
                           std::to_string(*size_) + " announced");
        End(step, Ending::kDone, {});
    }
}

void HostCall::CheckSend(CallStep& step, Millis now, std::size_t queued) {
    while (auto again = sender_->Resend(now, queued)) {
        if (!accepted_) step.send.push_back(request_);
        step.send.push_back(std::move(*again));
    }
    if (now >= SilentAt(queued))
        return Abort(step, Status::kAborted, Ending::kSilent,
                     "the stream stood still for " + Ms(now - heard_));
    if (!accepted_ && now - started_ >= kLongestBusy)
        return Abort(step, Status::kAborted, Ending::kSilent,
                     "no answer after " + Ms(now - started_));
    // Not yet accepted, or everything acknowledged but the answer lost: the PUT goes again,
    // which the device accepts or answers again.
    if ((!accepted_ || sender_->Done()) && now >= retry_at_) SendRequest(step, now, queued);
}

std::optional<std::size_t> HostCall::WantsBytes() const {
    if (ended_ || !sender_) return std::nullopt;
    return sender_->NextFrameBytes();
}

CallStep HostCall::Supply(std::span<const std::uint8_t> bytes, Millis now, std::size_t queued) {
    CallStep step;
    if (!ended_ && sender_) step.send.push_back(sender_->SendNext(bytes, now, queued));
    return step;
}

std::optional<std::vector<std::uint8_t>> HostCall::TakeData() {
    // A failed stream hands on nothing more: frames that came before a response announcing
    // less than they hold are no part of what it announced.
    if (!receiver_ || !size_ || receiver_->Failed()) return std::nullopt;
    return receiver_->TakeData();
}

CallStep HostCall::Fail(std::string why) {
    CallStep step;
    ended_ = false;  // a call the device finished may still fail on the caller's side
    if (kind_ == Kind::kRequest)
        End(step, Ending::kLocal, std::move(why));
    else
        Abort(step, Status::kAborted, Ending::kLocal, std::move(why));
    return step;
}

CallStep HostCall::Cancel() {
    CallStep step;
    if (kind_ == Kind::kRequest)
        End(step, Ending::kCancelled, "cancelled");
    else
        Abort(step, Status::kAborted, Ending::kCancelled, "cancelled");
    return step;
}

CallStep HostCall::Broke(std::string why) {
    CallStep step;
    End(step, Ending::kBroken, std::move(why));
    return step;
}

void HostCall::End(CallStep& step, Ending ending, std::string why, Status status) {
    ended_ = true;
    ending_ = ending;
    // The code each ending reports, and the word before its reason; no word where the reason
    // says it already ("the device refused", "cancelled"), so that no text says it twice.
    int code = LINK_RT_PROTOCOL_FAIL;
    const char* word = "";
    switch (ending) {
        case Ending::kNone:
        case Ending::kDone: step.end = CallResult(std::optional<Frame>()); return;
        case Ending::kRefused:
            refusal_ = status;
            code = CodeForStatus(status);
            why += std::string(", status ") + StatusName(status);
            break;
        case Ending::kSilent: code = LINK_RT_CONNECTION_FAIL, word = "silent"; break;
        case Ending::kDamaged: code = LINK_RT_CONNECTION_FAIL, word = "damaged"; break;
        case Ending::kBroken: code = LINK_RT_CONNECTION_FAIL, word = "port"; break;
        case Ending::kMalformed: code = LINK_RT_PROTOCOL_FAIL, word = "malformed"; break;
        case Ending::kLocal: code = LINK_RT_PC_IO_FAIL, word = "PC file"; break;
        case Ending::kCancelled: code = LINK_RT_CANCELLED; break;
    }
    step.end = caddis::Failure{code, *word ? std::string(word) + ": " + why : std::move(why)};
}

void HostCall::Abort(CallStep& step, Status reason, Ending kind, std::string why) {
    // The ABORT goes first: what is still queued for the stream is of no use to anyone.
    step.discard_output = true;
    step.send.clear();
    step.send.push_back(
        MakeFrame(RequestCode(MessageType::kAbort), request_.seq, AbortMessage{reason}, tag_));
    End(step, kind, std::move(why));
}

}  // namespace proto
