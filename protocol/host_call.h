// The host's side of one call, as a state machine: a request and its response, or a request
// and the stream it opens, either way. It takes the frames that arrive, the time and how much
// the host's port still holds, and says what to send, when to come back and how the call
// ended. Every rule of the host's side lives here: retries, BUSY, silence, ABORT, when an
// acknowledgement goes, and the checks of sizes and statuses, with the waits of timing.h. The
// caller only moves bytes between the port, its files and this machine; nothing here reads a
// clock or does I/O.
//
// A call's waits follow the line (see line_timing.h): the silence it waits through is the
// setting plus the line time of what the port still holds, of two of the longest answers (a
// request sent again must have room to be answered) and of the largest frame the line carries.
// Until its answer comes, any intact frame is life to a call, those of earlier exchanges too:
// the tail of a stream given up (what the device had sent before it saw the ABORT or this
// request, which no flush of its port can call back) is on the line ahead of the answer. So a
// slow line's tail is waited out rather than taken for silence, and no call waits for its
// answer longer than kLongestBusy in all.
#pragma once

#include "failure/failure.h"
#include "protocol/frame.h"
#include "protocol/line_timing.h"
#include "protocol/messages.h"
#include "protocol/stream.h"
#include "protocol/timing.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace proto {

// A call's waits: the silence setting, and the retry that follows from it (RetryAfter) or, for
// HELLO, kHelloRetry.
struct CallTiming {
    LineTiming line;
    Millis silence = kDefaultSilence;  // the longest the device may stay silent, before line time
    Millis retry = kRetry;  // a request nothing has answered goes again, before line time
};

// How a call ended: the response of a plain request (nothing for a stream, which is in), or
// the failure, with the code of link_rt.h the host reports for it.
using CallResult = caddis::Result<std::optional<Frame>>;

// The code of link_rt.h the host reports for a status the device answered with.
int CodeForStatus(Status status);

// What to do after an event: drop what the port has not sent (first), queue frames, and, when
// end is set, the call is over once the queue has gone.
struct CallStep {
    bool discard_output = false;
    std::vector<Frame> send;
    std::optional<CallResult> end;
};

class HostCall {
public:
    // The status and stream size a response announces; nothing when it is malformed.
    using Announcement = std::optional<std::pair<Status, std::uint64_t>>;
    using Announce = std::function<Announcement(const Frame&)>;

    // A request answered by one response of its type.
    static HostCall Request(Frame request, CallTiming timing);
    // A request (LIST, GET) answered by a response that announces a stream the device sends,
    // of at most max_size bytes. With leave_last_ack, the frame that completes the stream is
    // not acknowledged: the next request of a batch stands for it. With long_frames, a
    // compressed frame may stand for up to kMaxLongChunk bytes.
    static HostCall Receive(Frame request, std::uint64_t max_size, Announce announce,
                            bool leave_last_ack, CallTiming timing, bool long_frames = false);
    // A PUT (or PUT_FILES) and the stream of its size the host sends with it at once.
    static HostCall Send(Frame put, std::uint64_t size, StreamConfig config, CallTiming timing);

    CallStep Start(Millis now, std::size_t queued);
    CallStep OnFrame(const Frame& frame, Millis now, std::size_t queued);
    // Bytes came off the line, the last at the time given, intact frames or not: on a slow noisy
    // line a stream's frame damaged on its way keeps the line for seconds, and is life for a
    // while all the same.
    void BytesCame(Millis at);
    // Nothing arrived by the time asked for (or the caller's queue drained).
    CallStep OnTime(Millis now, std::size_t queued);
    // When to come back at the latest if nothing arrives.
    Millis WakeAt(std::size_t queued) const;

    // Sending: how many bytes the next new frame takes, or nothing while none is due.
    std::optional<std::size_t> WantsBytes() const;
    CallStep Supply(std::span<const std::uint8_t> bytes, Millis now, std::size_t queued);
    // Receiving: the stream's data in order, as it comes; never more than announced, and
    // nothing more once the stream failed.
    std::optional<std::vector<std::uint8_t>> TakeData();
    // The caller's file failed: the call ends, and a stream is aborted.
    CallStep Fail(std::string why);
    // The caller gives the call up: a stream is aborted.
    CallStep Cancel();
    // The caller's port failed: the call ends with nothing more to send.
    CallStep Broke(std::string why);

    // The status the device refused the call with (or aborted it with); nothing otherwise.
    std::optional<Status> Refusal() const { return refusal_; }
    // A sent stream's final response (PUT_R, PUT_FILES_R), once it came.
    const std::optional<Frame>& Response() const { return response_; }
    // The call ended by silence, a broken port or a cancel, not by anything wrong with what
    // came: what the stream brought so far is sound, and a later transfer may continue it.
    bool Interrupted() const {
        return ending_ == Ending::kSilent || ending_ == Ending::kBroken ||
               ending_ == Ending::kCancelled;
    }

    // How far the stream is: the size its response announced (received streams) and the bytes
    // the receiver holds (sent streams: those it acknowledged).
    std::optional<std::uint64_t> Announced() const { return size_; }
    std::uint64_t BytesAcked() const { return sender_ ? sender_->DataAcked() : 0; }

    bool Ended() const { return ended_; }
    // The frame size the sent stream ended with (for the next stream's start); 0 otherwise.
    std::size_t LastChunk() const { return sender_ ? sender_->ChunkSize() : 0; }
    // Frames of the sent stream taken for lost so far (StreamSender::FramesLost).
    std::uint64_t FramesLost() const { return sender_ ? sender_->FramesLost() : 0; }
    // How the link codes its frames (StreamSender::LineCoding).
    void LineCoding(std::size_t parity, bool marked) {
        if (sender_) sender_->LineCoding(parity, marked);
    }

private:
    enum class Kind { kRequest, kReceive, kSend };
    // How the call ended.
    enum class Ending {
        kNone,       // it has not
        kDone,       // the response came (in response for a plain request), or the stream is in
        kRefused,    // the device answered with status, or aborted with it
        kSilent,     // nothing (or nothing new) came for too long
        kDamaged,    // the stream failed its check, or carried more than it may
        kMalformed,  // the device broke the protocol
        kLocal,      // the caller's own file failed
        kBroken,     // the caller's port failed
        kCancelled,  // the caller gave the call up
    };
    HostCall(Kind kind, Frame request, CallTiming timing);

    void Check(CallStep& step, Millis now, std::size_t queued);
    void CheckReceive(CallStep& step, Millis now);
    void CheckSend(CallStep& step, Millis now, std::size_t queued);
    void OnRequestFrame(CallStep& step, const Frame& frame, Millis now, std::size_t queued);
    void OnReceiveFrame(CallStep& step, const Frame& frame, Millis now);
    void OnSendFrame(CallStep& step, const Frame& frame, Millis now);
    // Ends the call; with a stream, ABORT goes first and what the port holds is dropped.
    void End(CallStep& step, Ending ending, std::string why, Status status = Status::kOk);
    void Abort(CallStep& step, Status reason, Ending ending, std::string why);
    // An ABORT from the device for this call.
    void Aborted(CallStep& step, const Frame& frame);
    void SendRequest(CallStep& step, Millis now, std::size_t queued);
    Millis SilentAt(std::size_t queued) const;
    // A frame of the call that moves nothing on is life only for a while.
    void Repeated(Millis now, Millis limit);
    bool IsStreamFrame(const Frame& frame) const;
    // Whether a frame is of this call: stream frames and acknowledgements by their tag, all
    // others by the request's id.
    bool IsOurs(const Frame& frame) const;
    // The device has answered: a response (which ends a plain request) or, for a PUT, its
    // acceptance.
    bool Answered() const;

    Kind kind_;
    Frame request_;
    CallTiming timing_;
    std::uint8_t tag_;
    bool ended_ = false;
    Ending ending_ = Ending::kNone;
    std::optional<Status> refusal_;
    Millis started_ = 0;
    Millis heard_ = 0;  // the device's last sign of life
    Millis moved_ = 0;  // the stream's last progress
    Millis retry_at_ = 0;

    // Receiving.
    std::optional<StreamReceiver> receiver_;
    Announce announce_;
    bool leave_last_ack_ = false;
    std::optional<std::uint64_t> size_;  // announced
    AckTimer ack_;
    std::size_t last_frame_bytes_ = kMaxFrameSize;

    // Sending.
    std::optional<StreamSender> sender_;
    bool accepted_ = false;
    std::optional<Frame> response_;
};

}  // namespace proto
