// The link from open to close: the channel to the device, what the handshake told, the
// listing kept for Req_Dir, and one member per library function. Results are the status
// codes of link_rt.h; nothing here throws to the caller.
#pragma once

#include "channel.h"
#include "host_call.h"
#include "line_timing.h"
#include "messages.h"
#include "stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkrt {

struct PortRequest {
    bool usb = false;
    std::string path;
    unsigned baud = 115200;
    int parity = 0;
    int stop_bits = 1;
};

// Opens the transport a port names; nothing when it cannot be opened or set up.
using TransportOpener = std::function<std::unique_ptr<Transport>(const PortRequest&)>;

class Session {
public:
    Session();

    int Open(int port_type, int port, int baud_code, int data_bits, int parity, int stop_bits);
    int Close();
    const char* DeviceName() const;
    int DeviceVersion() const;

    int DirDataLen(const char* path, int* length);
    int Dir(char* buffer, int* count);
    int Upload(const char* pdc_path, const char* pc_path, int count, int index);
    int Download(const char* pc_path, const char* pdc_dir, int count, int index);
    int Delete(const char* pdc_path);
    int Format(const char* drive);
    int Defrag(const char* drive);
    int Firmware(int reserved1, int reserved2);
    int SetDate(int time);
    int SerialNumber(char* buffer);
    int FileExists(const char* pdc_path);
    int DirectoryExists(const char* pdc_path);
    int Info(int r1, int r2, int r3, int r4, int r5);

    // Tests open in-memory transports instead of serial ports.
    void SetOpener(TransportOpener opener);

private:
    // Streams: a device-to-host stream into sink, a host-to-device stream from source.
    using Sink = std::function<bool(std::span<const std::uint8_t>)>;
    using Source = std::function<bool(std::span<std::uint8_t>)>;

    // Runs a call to its end: moves frames between the channel and the call's state machine,
    // and the stream's data into sink or out of source.
    proto::CallEnd Run(proto::HostCall& call, const Sink& sink, const Source& source);
    // The library's code for how a call ended; the trace says why it failed.
    int Finish(const proto::CallEnd& end) const;
    proto::CallTiming Timing(Millis retry) const;
    Millis RetryInterval() const;
    // What the end of a call gives the line to take its last frames.
    Millis LastWordBudget() const;

    // The final response of a request, or the status code the call ends with.
    struct Reply {
        int code = 1;
        std::optional<proto::Frame> frame;
    };
    // Sends request until its response arrives, again every retry while nothing of it does.
    Reply Transact(const proto::Frame& request, Millis retry);
    // A request's typed answer, or the code the call ended with: a status other than OK
    // the device answered, or why no answer came.
    template <class Response>
    struct Answer {
        int code;
        std::optional<Response> response;
    };
    template <class Response, class Message>
    Answer<Response> Ask(proto::MessageType type, const Message& message);
    int StatusRequest(proto::MessageType type, std::string_view path);
    int DriveCommand(proto::MessageType type, const char* drive);

    // Whether the frame that completes a received stream gets its acknowledgement. A GET
    // followed at once by the next of its batch can leave it out: that request ends the
    // device's stream just as well, and a small file saves the bytes and the wait.
    enum class LastAck { kSend, kLeaveToNextRequest };
    int ReceiveStream(const proto::Frame& request, std::uint64_t max_size,
                      const proto::HostCall::Announce& announce, const Sink& sink,
                      LastAck last_ack = LastAck::kSend);
    int SendStream(const proto::PutRequest& put, const Source& source);

    bool IsOpen() const { return channel_ != nullptr; }

    TransportOpener opener_;
    std::unique_ptr<Channel> channel_;
    proto::LineTiming line_;
    proto::HelloResponse device_;
    std::string cradle_name_;
    std::uint16_t max_chunk_ = proto::kMaxChunk;
    std::size_t first_chunk_ = proto::kMinChunk;  // the next PUT's first frames (NextFirstChunk)
    std::optional<std::vector<std::uint8_t>> listing_;
    bool listing_unformatted_ = false;
};

Session& TheSession();

// A transfer's place in its caller's batch: count files (at least one), index 0-based.
bool IsBatchPlace(int count, int index);

// Maps a status the device sent to the library's code.
int CodeForStatus(proto::Status status);

}  // namespace linkrt
