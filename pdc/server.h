// The device side of the wire protocol: frames in, frames out, the link's state between them.
// Requests are carried out on the Device by their handlers (requests.h); the server keeps the
// link: one request at a time, as the host sends them; a request repeated with the id of the
// last one gets its answer again instead of running twice. LIST and GET answer with a stream
// the server sends (from a StreamSource), PUT with a stream it receives into an IncomingFile.
// No I/O here: pdcsim's main moves the bytes and passes the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pdc/device.h"
#include "pdc/requests.h"
#include "protocol/fec_link.h"
#include "protocol/frame.h"
#include "protocol/line_timing.h"
#include "protocol/messages.h"
#include "protocol/stream.h"
#include "protocol/timing.h"

namespace pdc {

class Server {
public:
    using SteadyClock = std::chrono::steady_clock;
    // A stream nothing of which has arrived for this long (and the line time of what may be
    // on its way) is dropped.
    static constexpr std::chrono::milliseconds kStreamIdle{proto::kStreamIdle};
    // New stream frames are made only while less than this (or than kPacingTime of a slow
    // line, but two frames at least) waits to go out, so that a frame's send time is close to
    // the time it reaches the line; a fast line may hold an eighth of what may be in flight.
    static constexpr std::size_t kPacingBytes = 8 * 1024;
    static constexpr proto::Millis kPacingTime = 500;

    // A device command that takes longer than this has BUSY sent for it, and again at this
    // interval until its response.
    static constexpr std::chrono::milliseconds kBusyAfter{proto::kBusyInterval};

    // line: the rate the device's port runs at, which its waits and frame sizes follow.
    explicit Server(Device& device, proto::LineTiming line = proto::LineTiming());
    ~Server();

    // Makes every device command (all requests but LIST, GET and PUT) take at least this long,
    // as a slow device's format or firmware check would; 0 by default.
    void SetSlowness(std::chrono::milliseconds slowness) { slowness_ = slowness; }
    // Makes the device speak protocol versions up to version (as a device built for that one
    // would answer a later HELLO) and offer only these of its capabilities; from the next HELLO.
    void SetProtocol(std::uint16_t version, std::uint32_t capabilities) {
        version_ = version;
        capabilities_ = capabilities;
    }

    void Receive(std::span<const std::uint8_t> bytes, SteadyClock::time_point now);
    // Nothing more was waiting on the line at now: a frame begun and left unfinished for too
    // long is given up (see proto::FrameDecoder).
    void LineQuiet(SteadyClock::time_point now);
    // Resends what is due and adds stream frames; backlog is what still waits to go out (held
    // by the caller or by its port).
    void Tick(SteadyClock::time_point now, std::size_t backlog);
    std::vector<std::uint8_t> TakeOutput();
    // A stream frame could be made now if the output had room: the caller should come back
    // as soon as it has written what it holds, without waiting for input.
    bool CanSendMore() const;
    // How long until an acknowledgement held back for more frames must go; nothing when none
    // is held. The caller comes back (Tick) by then.
    std::optional<std::chrono::milliseconds> AckDueIn(SteadyClock::time_point now) const;
    // True once after each HELLO, and each ABORT of the stream the device sends or new request
    // that ends it: what waits to go out, and what the host has not read, is stale. The caller
    // drops what it holds and what its port has not sent.
    bool TakeStaleOutput();
    // Where a line for each frame in ("<") and out (">") and each dropped stream goes; none
    // by default.
    void SetTrace(std::function<void(const std::string&)> trace) {
        trace_ = std::move(trace);
        fec_.SetTrace(trace_);
    }
    // The parity bytes a codeword of the frames it sends now carries (0: plain frames).
    std::size_t FecParity() const { return fec_.Parity(); }

private:
    struct Outgoing;
    struct Incoming;
    // A device command carried out on a worker thread, so that the line stays served (BUSY
    // goes out) however long the drive takes. While it runs, nothing else touches the device.
    struct Command {
        std::uint32_t id;
        std::future<proto::Frame> response;
        proto::Millis answer_at;  // not before: the slowness asked for
        proto::Millis busy_at;    // the next BUSY
    };

    void OnFrame(const proto::Frame& frame, proto::Millis now);
    // Tells the stream being sent how the link codes its frames now.
    void HearCoding();
    void OnHello(const proto::Frame& frame);
    void OnRequest(const proto::Frame& frame, proto::Millis now);
    void OnStreamData(const proto::Frame& frame, proto::Millis now);
    void OnAck(const proto::Frame& frame, proto::Millis now);
    void OnProbe(const proto::Frame& frame, proto::Millis now);
    void OnAbort(const proto::Frame& frame);
    void StartCommand(const proto::Frame& request, proto::Millis now);
    // Answers the command once it is done and its time has come; with wait, at once.
    void FinishCommand(proto::Millis now, bool wait);
    void Pump(proto::Millis now);
    void FinishPut(proto::Status status);
    void SendOwedAck(proto::Millis now);
    void DropStreams();
    void Respond(const proto::Frame& response);
    void Send(const proto::Frame& frame);
    void Trace(const char* direction, const proto::Frame& frame) const;
    // Answers the request id as the handler said, setting up the stream it opens.
    void TakeOn(std::uint32_t id, Reply reply);

    std::size_t PacingBytes() const;
    // Ends the stream the device sends; the next starts where it ended (see NextFirstChunk).
    void EndSending();

    Device& device_;
    proto::LineTiming line_;
    proto::FrameDecoder decoder_;
    proto::FecLink fec_{decoder_};
    std::vector<std::uint8_t> out_;
    bool stale_output_ = false;
    proto::StreamConfig stream_config_;
    std::optional<std::uint32_t> last_id_;
    std::optional<proto::Frame> last_response_;
    std::unique_ptr<Outgoing> sending_;
    std::unique_ptr<Incoming> receiving_;
    std::optional<Command> command_;
    std::chrono::milliseconds slowness_{0};
    std::uint16_t version_ = proto::kProtocolVersion;
    std::uint32_t capabilities_ = proto::kOurCapabilities;
    std::uint32_t agreed_ = 0;                      // what the last HELLO agreed on
    std::optional<std::uint8_t> finished_put_tag_;  // its PUT_R is last_response_
    proto::Millis last_activity_ = 0;
    std::size_t backlog_ = 0;  // output the caller still holds, as of the last Tick
    proto::AckTimer ack_;      // for the PUT being received
    std::size_t last_frame_bytes_ = proto::kMaxFrameSize;  // the PUT's last frame on the line
    std::function<void(const std::string&)> trace_;
};

}  // namespace pdc
