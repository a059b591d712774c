// One link from open to close: the channel to the device, what the handshake told, and one
// member per device operation. Results are the status codes of link_rt.h; a failed call leaves
// why it failed in Why(). Nothing here throws to the caller. One call at a time; Cancel may
// come from any thread.
#pragma once

#include "hostfs/directory.h"
#include "hostfs/replacing_file.h"
#include "linkrt/channel.h"
#include "linkrt/progress_meter.h"
#include "linkrt/settings.h"
#include "linkrt/waker.h"
#include "protocol/host_call.h"
#include "protocol/line_timing.h"
#include "protocol/messages.h"
#include "protocol/pdc_path.h"
#include "protocol/stream.h"

#include <atomic>
#include <exception>
#include <filesystem>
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

// A PC file to write: its folder held open, the name in it, and the path texts show.
struct PcTarget {
    hostfs::Directory folder;
    std::string name;
    std::string shown;
};

// A file's place in its caller's batch: count files (at least one), index 0-based.
struct BatchPlace {
    std::size_t index = 0;
    std::size_t count = 1;
};

class Session {
public:
    Session();

    int Open(const PortRequest& request, const Settings& settings);
    int Close();
    bool IsOpen() const { return channel_ != nullptr; }
    // Who answered the handshake; null while the link is not open.
    const proto::HelloResponse* Device() const { return IsOpen() ? &device_ : nullptr; }

    // A listing's DirEntry records, as the device sent them.
    int List(std::string_view pdc_dir, std::vector<std::uint8_t>& records);
    int Get(std::string_view pdc_file, PcTarget target, BatchPlace place = {});
    int Put(const std::filesystem::path& pc_file, std::string_view pdc_dir, BatchPlace place = {});
    // Batches of (source, target) pairs; done receives how many were copied.
    using Pair = std::pair<std::string, std::string>;
    int GetFiles(const std::vector<Pair>& files, std::size_t& done);
    int PutFiles(const std::vector<Pair>& files, std::size_t& done);

    int Delete(std::string_view pdc_file);
    int FileExists(std::string_view pdc_file);
    int DirectoryExists(std::string_view pdc_dir);
    int Format(char drive);
    int Defrag(char drive);
    int Firmware();
    int SetClock(const proto::DateTime& local);
    int SerialNumber(std::string& serial);
    int Info(proto::InfoResponse& info);

    // A call begins: the last one's failure and any cancel before it are forgotten.
    void BeginCall();
    // Stops the call in progress (any thread, any time, signal handlers too).
    void Cancel() {
        cancel_.store(true, std::memory_order_relaxed);
        waker_.Wake();
    }
    bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    void SetProgress(ProgressFn progress) { progress_ = std::move(progress); }
    // Why the last call failed ("" after a success).
    const std::string& Why() const { return why_; }
    // A call that fails in one step: why it did, and its code.
    int Fail(int code, std::string why);
    int NotOpen();
    // A call that failed inside the library, with the exception that ended it:
    // PDCLINK_INTERNAL_FAIL, "out of memory" or "internal error: " and what it says. Throws
    // nothing, even when there is no memory left for the text.
    int FailInside(std::exception_ptr error) noexcept;

    // Tests open in-memory transports instead of serial ports (null: serial ports again).
    void SetOpener(TransportOpener opener);

private:
    // Streams: a device-to-host stream into sink, a host-to-device stream from source.
    using Sink = std::function<bool(std::span<const std::uint8_t>)>;
    using Source = std::function<bool(std::span<std::uint8_t>)>;

    // Runs a call to its end: moves frames between the channel and the call's state machine,
    // and the stream's data into sink or out of source; tells the progress meter and heeds
    // a cancel.
    // With MeterFollows::kNo the sink tells the meter itself (a stream of several files).
    enum class MeterFollows { kYes, kNo };
    proto::CallEnd Run(proto::HostCall& call, const Sink& sink, const Source& source,
                       MeterFollows meter_follows = MeterFollows::kYes);
    proto::Millis Now() const { return proto::ToMillis(channel_->Now()); }
    // The library's code for how a call ended; Why() says why it failed.
    int Finish(const proto::CallEnd& end);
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
    // HELLO in the given version until the device answers or the silence bound passes.
    Reply Hello(const proto::HelloRequest& hello);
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
    int DriveCommand(proto::MessageType type, char drive);
    // Parses a PDC path for doing; Fail's code (1100) when it is not one.
    std::optional<proto::PdcPath> PdcPathOf(std::string_view text, bool file);

    // Whether the frame that completes a received stream gets its acknowledgement. A GET
    // followed at once by the next of its batch can leave it out: that request ends the
    // device's stream just as well, and a small file saves the bytes and the wait.
    enum class LastAck { kSend, kLeaveToNextRequest };
    // ended, when given, receives how the exchange ended.
    int ReceiveStream(const proto::Frame& request, std::uint64_t max_size,
                      const proto::HostCall::Announce& announce, const Sink& sink,
                      LastAck last_ack = LastAck::kSend, proto::CallEnd::Kind* ended = nullptr);
    int SendStream(const proto::PutRequest& put, const Source& source,
                   proto::CallEnd* ended = nullptr);

    // The meter of the call in progress, for as long as the call runs.
    class MeterScope {
    public:
        MeterScope(Session& session, std::size_t file_count, std::uint64_t known_total)
            : session_(session) {
            session_.meter_.emplace(session_.progress_, file_count, known_total);
        }
        ~MeterScope() { session_.meter_.reset(); }
        MeterScope(const MeterScope&) = delete;
        MeterScope& operator=(const MeterScope&) = delete;

    private:
        Session& session_;
    };
    // The meter's file begins (false: the callback stops the call) and is complete.
    bool StartFile(std::size_t index, std::string name, std::optional<std::uint64_t> size);
    void FinishFile();
    class RecordWriter;
    // A batch is over: a failure's text says which file it was.
    int EndBatch(int code, std::size_t done, std::size_t count);
    // The next files of a batch by one GET_FILES; done counts those in place.
    int GetRecords(const std::vector<Pair>& files, std::size_t& done);
    int GetOne(std::string_view pdc_file, PcTarget target, BatchPlace place);
    // One GET of pdc into target, continuing a part there when may_continue; start_over says
    // the part could not be trusted (the device's answer, or the file made of it, disagreed).
    int GetAttempt(const proto::PdcPath& pdc, PcTarget& target, BatchPlace place, bool may_continue,
                   bool& start_over);
    int PutOne(const std::filesystem::path& pc_file, std::string_view pdc_dir, BatchPlace place);
    // The partial file a cut GET left for target from the device file at place, taken to be
    // continued, with from telling what it holds; null when there is none.
    std::unique_ptr<hostfs::ReplacingFile> ResumablePcFile(PcTarget& target, std::uint32_t place,
                                                           proto::ResumePoint& from);
    // How much of pdc_file a cut PUT of source left on the device (source.held, held_crc).
    int AskHeld(const std::string& pdc_file, proto::ResumePoint& source);

    TransportOpener opener_;
    Settings settings_;
    std::unique_ptr<Channel> channel_;
    proto::LineTiming line_;
    proto::HelloResponse device_;
    std::uint16_t max_chunk_ = proto::kMaxChunk;
    std::size_t first_chunk_ = proto::kMinChunk;  // the next PUT's first frames (NextFirstChunk)
    bool get_files_ = true;  // GET_FILES with indexed records (until the device refuses it)
    bool compress_ = false;  // stream data the host sends goes compressed
    bool resume_ = false;    // GET and PUT may continue what a cut transfer left, checked whole

    std::atomic<bool> cancel_{false};
    Waker waker_;
    ProgressFn progress_;
    std::optional<ProgressMeter> meter_;
    std::string doing_;  // what the call in progress asks, for Why()
    std::string why_;
};

// The default link's session: the one link_rt.h's functions use.
Session& TheSession();

// A PC file to write at a host path, its folder opened as the path says (links followed);
// nothing when the folder cannot be opened or the path names no file.
std::optional<PcTarget> HostTarget(const std::filesystem::path& file, std::string& why);

// The PC file a transfer writes: a hidden temporary beside the target, put in place by Commit
// (temporaries a killed program of ours left in that folder go first); null with why.
std::unique_ptr<hostfs::ReplacingFile> CreatePcFile(PcTarget target, std::string& why);

// Maps a status the device sent to the library's code.
int CodeForStatus(proto::Status status);

}  // namespace linkrt
