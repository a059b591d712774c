#include "pdc/server.h"

#include <algorithm>
#include <utility>

#include "pdc/requests.h"
#include "pdc/responses.h"

namespace pdc {
namespace {

using proto::Frame;
using proto::MessageType;
using proto::ResponseCode;

bool IsRequest(std::uint8_t type) {
    return type >= proto::RequestCode(MessageType::kList) &&
           type < proto::RequestCode(MessageType::kData);
}

// Requests that open a stream set it up on the server itself; every other request only asks
// the device, so it can run apart from the line.
bool OpensStream(std::uint8_t type) {
    return type == proto::RequestCode(MessageType::kList) ||
           type == proto::RequestCode(MessageType::kGet) ||
           type == proto::RequestCode(MessageType::kGetFiles) ||
           type == proto::RequestCode(MessageType::kPut) ||
           type == proto::RequestCode(MessageType::kPutFiles);
}

}  // namespace

// A stream the device sends, and what it is read from.
struct Server::Outgoing {
    std::uint32_t id;
    std::uint8_t tag;
    proto::StreamSender sender;
    std::unique_ptr<StreamSource> source;
    std::uint64_t lost_heard = 0;  // of the sender's lost frames, told to the link's code

    Outgoing(std::uint32_t request, std::unique_ptr<StreamSource> from,
             const proto::StreamConfig& config)
        : id(request),
          tag(proto::StreamTag(request)),
          sender(tag, from->Size(), config),
          source(std::move(from)) {}
};

// A PUT or PUT_FILES being received: its stream and what it lands in.
struct Server::Incoming {
    std::uint32_t id;
    std::uint8_t tag;
    std::uint64_t size;
    proto::StreamReceiver receiver;
    std::unique_ptr<IncomingStream> sink;
    bool batch;

    Incoming(std::uint32_t request, Reply::Put put, bool long_frames)
        : id(request),
          tag(proto::StreamTag(request)),
          size(put.size),
          receiver(tag, put.size, long_frames),
          sink(std::move(put.sink)),
          batch(put.batch) {}
};

Server::Server(Device& device, proto::LineTiming line)
    : device_(device),
      line_(line),
      stream_config_(proto::StreamConfigFor(line, proto::kMaxChunk, proto::kMinChunk)) {}
Server::~Server() = default;

void Server::Receive(std::span<const std::uint8_t> bytes, SteadyClock::time_point now) {
    const proto::Millis ms = proto::ToMillis(now);
    std::vector<Frame> frames;
    decoder_.Feed(bytes, frames, ms);
    for (auto& frame : frames) {
        fec_.Received(frame);
        HearCoding();
        OnFrame(frame, ms);
    }
}

void Server::LineQuiet(SteadyClock::time_point now) {
    const proto::Millis ms = proto::ToMillis(now);
    std::vector<Frame> frames;
    decoder_.LineQuiet(ms, frames);
    for (auto& frame : frames) {
        fec_.Received(frame);
        HearCoding();
        OnFrame(frame, ms);
    }
}

void Server::HearCoding() {
    // Before the frame is taken: the losses an ACK shows are then those of the coding before.
    if (sending_) fec_.Follow(sending_->sender, sending_->lost_heard);
}

void Server::Tick(SteadyClock::time_point now, std::size_t backlog) {
    backlog_ = backlog;
    const proto::Millis ms = proto::ToMillis(now);
    if (command_) FinishCommand(ms, false);
    const proto::Millis idle =
        std::chrono::milliseconds(kStreamIdle).count() +
        line_.Time(backlog + 2 * (stream_config_.max_chunk + proto::kFrameOverhead) +
                   proto::kLongestReply);
    if ((sending_ || receiving_) && ms - last_activity_ > idle) {
        if (trace_) trace_("stream dropped: idle");
        DropStreams();
        return;
    }
    if (ack_.Due(ms) || (receiving_ && ack_.AgainDue(ms))) SendOwedAck(ms);
    if (!sending_) return;
    HearCoding();
    while (auto frame = sending_->sender.Resend(ms, backlog_ + out_.size())) Send(*frame);
    Pump(ms);
}

std::vector<std::uint8_t> Server::TakeOutput() { return std::exchange(out_, {}); }

std::optional<std::chrono::milliseconds> Server::AckDueIn(SteadyClock::time_point now) const {
    const auto at = ack_.DueAt();
    if (!at) return std::nullopt;
    return std::chrono::milliseconds(std::max<proto::Millis>(0, *at - proto::ToMillis(now)));
}

bool Server::CanSendMore() const {
    return sending_ && sending_->sender.NextFrameBytes().has_value();
}

bool Server::TakeStaleOutput() { return std::exchange(stale_output_, false); }

void Server::OnFrame(const Frame& frame, proto::Millis now) {
    Trace("<", frame);
    switch (static_cast<MessageType>(frame.type)) {
        case MessageType::kHello: return OnHello(frame);
        case MessageType::kData:
        case MessageType::kDataEnd:
        case MessageType::kDataZ:
        case MessageType::kDataEndZ:
        case MessageType::kDataPart: return OnStreamData(frame, now);
        case MessageType::kAck: return OnAck(frame, now);
        case MessageType::kProbe: return OnProbe(frame, now);
        case MessageType::kAbort: return OnAbort(frame);
        default:
            if (IsRequest(frame.type)) OnRequest(frame, now);
            return;  // responses, BUSY and unknown types from a host mean nothing here
    }
}

void Server::OnHello(const Frame& frame) {
    if (command_) FinishCommand(0, true);  // the device is the command's until it is done
    DropStreams();
    last_id_.reset();
    last_response_.reset();
    finished_put_tag_.reset();
    out_.clear();
    stale_output_ = true;
    stream_config_.first_chunk = proto::kMinChunk;  // a new link starts small again
    fec_.Agree(false);  // the answer goes plain, as the HELLO came
    const auto& identity = device_.GetIdentity();
    proto::HelloResponse hello;
    hello.kind = identity.cradle ? proto::DeviceKind::kCradle : proto::DeviceKind::kPdc;
    hello.model = identity.model;
    hello.serial_number = identity.serial_number;
    hello.firmware_version = identity.firmware_version;
    if (identity.cradle) {
        hello.cradle_name = identity.cradle_name;
        hello.cradle_version = static_cast<std::uint16_t>(identity.cradle_version);
    }
    // A HELLO is answered in the host's version when the device speaks it, else in the
    // device's own; a host of version 1 hears of no capabilities.
    auto request = proto::Parse<proto::HelloRequest>(frame);
    // A device of version 1 knows HELLO as its 4 bytes alone: a longer one is malformed to it.
    if (version_ == 1 && frame.payload.size() != 4) request.reset();
    const bool spoken = request && request->version >= proto::kOldestProtocolVersion &&
                        request->version <= version_;
    hello.version = spoken ? request->version : version_;
    if (!request || request->max_chunk == 0) {
        hello.status = proto::Status::kBadRequest;
    } else if (!spoken) {
        hello.status = proto::Status::kUnsupported;
    } else {
        hello.capabilities = request->capabilities & capabilities_;
        agreed_ = hello.capabilities;
        stream_config_ = proto::StreamConfigFor(line_, request->max_chunk, proto::kMinChunk);
        stream_config_.compress = (hello.capabilities & proto::kCapCompression) != 0;
        stream_config_.long_frames = (hello.capabilities & proto::kCapLongFrames) != 0;
        stream_config_.pieces = (hello.capabilities & proto::kCapFramePieces) != 0;
        stream_config_.probe = (hello.capabilities & proto::kCapProbe) != 0;
    }
    Send(proto::MakeFrame(ResponseCode(MessageType::kHello), frame.seq, hello));
    const bool ok = hello.status == proto::Status::kOk;
    fec_.Agree(ok && (hello.capabilities & proto::kCapFec) != 0, proto::MarksAgreed(hello.capabilities));
}

void Server::OnRequest(const Frame& frame, proto::Millis now) {
    if (command_ && frame.seq == command_->id) {
        // The host asks again while the command runs: it is alive and working.
        Send(proto::Frame{proto::RequestCode(MessageType::kBusy), 0, frame.seq, {}});
        return;
    }
    // A new request means the host gave the running command up; the device finishes it first.
    if (command_) FinishCommand(now, true);
    if (last_id_ && frame.seq == *last_id_) {
        // The host did not hear the answer: say it again. A stream in progress goes on.
        last_activity_ = now;
        if (receiving_ && receiving_->id == frame.seq)
            Send(proto::MakeAckFrame(receiving_->tag, receiving_->receiver.CurrentAck()));
        else if (last_response_)
            Send(*last_response_);
        return;
    }
    if (sending_) {
        // The host has moved on from the stream, its ABORT perhaps lost: what is queued of it
        // goes, as on ABORT, so that the answer does not wait behind it.
        out_.clear();
        stale_output_ = true;
    }
    DropStreams();
    finished_put_tag_.reset();
    last_id_ = frame.seq;
    last_response_.reset();
    last_activity_ = now;
    if (!OpensStream(frame.type)) return StartCommand(frame, now);
    TakeOn(frame.seq, CarryOut(frame, RequestContext{device_, agreed_}));
    Pump(now);
}

void Server::StartCommand(const Frame& request, proto::Millis now) {
    command_ = Command{
        request.seq,
        std::async(std::launch::async, [context = RequestContext{device_, agreed_},
                                        request] { return *CarryOut(request, context).response; }),
        now + slowness_.count(), now + kBusyAfter.count()};
    // Most commands take milliseconds: answered here, the host hears no BUSY for them.
    command_->response.wait_for(kBusyAfter);
    FinishCommand(now, false);
}

void Server::FinishCommand(proto::Millis now, bool wait) {
    auto& command = *command_;
    const bool done =
        command.response.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (wait || (done && now >= command.answer_at)) {
        Respond(command.response.get());
        command_.reset();
        return;
    }
    if (now >= command.busy_at) {
        Send(proto::Frame{proto::RequestCode(MessageType::kBusy), 0, command.id, {}});
        command.busy_at = now + kBusyAfter.count();
    }
}

void Server::TakeOn(std::uint32_t id, Reply reply) {
    if (reply.stream)
        sending_ = std::make_unique<Outgoing>(id, std::move(reply.stream), stream_config_);
    if (reply.put) {
        receiving_ = std::make_unique<Incoming>(id, std::move(*reply.put),
                                                (agreed_ & proto::kCapLongFrames) != 0);
        // Acceptance: an empty acknowledgement; PUT_R comes when the file is in.
        Send(proto::MakeAckFrame(receiving_->tag, receiving_->receiver.CurrentAck()));
    }
    if (reply.response) Respond(*reply.response);
}

void Server::OnStreamData(const Frame& frame, proto::Millis now) {
    if (!receiving_ || frame.tag != receiving_->tag) {
        // A finished PUT's last frame again: its PUT_R was lost.
        if (finished_put_tag_ && frame.tag == *finished_put_tag_ && last_response_)
            Send(*last_response_);
        return;
    }
    last_activity_ = now;
    last_frame_bytes_ = frame.payload.size() + proto::kFrameOverhead;
    auto ack = receiving_->receiver.OnFrame(frame);
    while (auto data = receiving_->receiver.TakeData()) {
        const auto failed = receiving_->sink->Write(*data);
        if (!failed) continue;
        if (*failed != proto::Status::kDeviceFail || receiving_->batch) return FinishPut(*failed);
        // A PUT's file the drive takes no more of: the device cannot go on.
        receiving_->sink->DropPart();
        Send(proto::MakeFrame(proto::RequestCode(MessageType::kAbort), receiving_->id,
                              proto::AbortMessage{proto::Status::kDeviceFail}, receiving_->tag));
        receiving_.reset();
        return;
    }
    if (receiving_->receiver.Failed()) return FinishPut(proto::Status::kBadCrc);
    if (receiving_->receiver.Complete()) {
        if (receiving_->receiver.BytesTaken() != receiving_->size)
            return FinishPut(proto::Status::kBadRequest);
        std::string why;
        const auto status = receiving_->sink->Complete(device_.Now(), why);
        if (!why.empty() && trace_) trace_("PUT " + std::to_string(receiving_->id) + ": " + why);
        return FinishPut(status);
    }
    if (!ack) return;
    ack_.Owe(now);
    if (ack_.Due(now)) SendOwedAck(now);
}

void Server::SendOwedAck(proto::Millis now) {
    if (receiving_) Send(proto::MakeAckFrame(receiving_->tag, receiving_->receiver.CurrentAck()));
    ack_.Sent(now, proto::AckAgainAfter(line_, last_frame_bytes_));
}

void Server::FinishPut(proto::Status status) {
    const auto id = receiving_->id;
    finished_put_tag_ = receiving_->tag;
    if (status != proto::Status::kOk) receiving_->sink->DropPart();
    const proto::Frame answer = receiving_->sink->Answer(id, status);
    receiving_.reset();  // an uncommitted file goes with it (a part a cut PUT left stays)
    ack_.Clear();        // the response answers every frame
    Respond(answer);
}

void Server::OnAck(const Frame& frame, proto::Millis now) {
    if (!sending_ || frame.tag != sending_->tag) return;
    const auto ack = proto::ParseAck(frame);
    if (!ack) return;
    last_activity_ = now;
    sending_->sender.OnAck(*ack, now);
    if (sending_->sender.Done()) {
        EndSending();
        return;
    }
    while (auto resent = sending_->sender.Resend(now, backlog_ + out_.size())) Send(*resent);
    Pump(now);
}

void Server::OnProbe(const Frame& frame, proto::Millis now) {
    if (!receiving_ || frame.tag != receiving_->tag) {
        // A finished PUT's sender asks: its PUT_R was lost.
        if (finished_put_tag_ && frame.tag == *finished_put_tag_ && last_response_)
            Send(*last_response_);
        return;
    }
    const auto answer = receiving_->receiver.OnProbe(frame);
    if (!answer) return;
    last_activity_ = now;
    Send(*answer);
    ack_.Sent(now, proto::AckAgainAfter(line_, last_frame_bytes_));
}

void Server::OnAbort(const Frame& frame) {
    if (sending_ && frame.seq == sending_->id) {
        // The host wants none of what is on its way.
        out_.clear();
        stale_output_ = true;
    }
    if ((sending_ && frame.seq == sending_->id) || (receiving_ && frame.seq == receiving_->id))
        DropStreams();
}

void Server::EndSending() {
    if (sending_) stream_config_.first_chunk = proto::NextFirstChunk(sending_->sender.ChunkSize());
    sending_.reset();
}

std::size_t Server::PacingBytes() const {
    const std::size_t frames = 2 * (stream_config_.max_chunk + proto::kFrameOverhead);
    return std::min<std::size_t>(kPacingBytes,
                                 std::max<std::size_t>(line_.BytesIn(kPacingTime), frames));
}

void Server::Pump(proto::Millis now) {
    HearCoding();
    std::vector<std::uint8_t> bytes;
    while (sending_ &&
           out_.size() + backlog_ < std::max(PacingBytes(), sending_->sender.InFlightLimit() / 8)) {
        const auto next = sending_->sender.NextFrameBytes();
        if (!next) return;
        bytes.resize(*next);
        if (!sending_->source->Read(bytes)) {
            Send(proto::MakeFrame(proto::RequestCode(MessageType::kAbort), sending_->id,
                                  proto::AbortMessage{proto::Status::kDeviceFail}, sending_->tag));
            EndSending();
            return;
        }
        Send(sending_->sender.SendNext(bytes, now, backlog_ + out_.size()));
    }
}

void Server::DropStreams() {
    EndSending();
    receiving_.reset();
    ack_.Clear();
}

void Server::Respond(const Frame& response) {
    last_response_ = response;
    Send(response);
}

void Server::Send(const Frame& frame) {
    Trace(">", frame);
    fec_.Append(frame, out_);
}

void Server::Trace(const char* direction, const Frame& frame) const {
    if (!trace_) return;
    trace_(std::string(direction) + " " + proto::Describe(frame));
}

}  // namespace pdc
