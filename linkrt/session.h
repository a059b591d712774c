// One link from open to close: the channel to the device, what the handshake told, and one
// member per device operation. A call that fails says so with a Failure: the status code of
// link_rt.h and why, which names what the call was doing. Nothing here throws to the caller.
// One call at a time; Cancel may come from any thread.
#pragma once

#include "failure/failure.h"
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
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkrt {

using caddis::Failure;
using caddis::Result;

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

    Result<> Open(const PortRequest& request, const Settings& settings);
    // Closes the link, if it is open (best effort: nothing waits for the device).
    void Close();
    bool IsOpen() const { return channel_ != nullptr; }
    // Who answered the handshake; null while the link is not open.
    const proto::HelloResponse* Device() const { return IsOpen() ? &device_ : nullptr; }

    // A listing's DirEntry records, as the device sent them.
    Result<std::vector<std::uint8_t>> List(std::string_view pdc_dir);
    Result<> Get(std::string_view pdc_file, PcTarget target, BatchPlace place = {});
    Result<> Put(const std::filesystem::path& pc_file, std::string_view pdc_dir,
                 BatchPlace place = {});
    // Batches of (source, target) pairs; done receives how many were copied, whether the
    // batch fails or not.
    using Pair = std::pair<std::string, std::string>;
    Result<> GetFiles(const std::vector<Pair>& files, std::size_t& done);
    Result<> PutFiles(const std::vector<Pair>& files, std::size_t& done);

    Result<> Delete(std::string_view pdc_file);
    Result<> FileExists(std::string_view pdc_file);
    Result<> DirectoryExists(std::string_view pdc_dir);
    Result<> Format(char drive);
    Result<> Defrag(char drive);
    Result<> Firmware();
    Result<> SetClock(const proto::DateTime& local);
    Result<std::string> SerialNumber();
    Result<proto::InfoResponse> Info();

    // A call begins: what the last one was doing and any cancel before it are forgotten.
    void BeginCall();
    // Stops the call in progress (any thread, any time, signal handlers too).
    void Cancel() {
        cancel_.store(true, std::memory_order_relaxed);
        waker_.Wake();
    }
    bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    void SetProgress(ProgressFn progress) { progress_ = std::move(progress); }
    // The failure of the call in progress: code, and why, named by what the call was doing;
    // the trace shows it.
    Failure Fail(int code, std::string why);
    Failure Fail(Failure failure) { return Fail(failure.code, std::move(failure.why)); }
    Failure NotOpen();

    // Tests open in-memory transports instead of serial ports (null: serial ports again).
    void SetOpener(TransportOpener opener);

private:
    // Streams: a device-to-host stream into sink, a host-to-device stream from source.
    using Sink = std::function<bool(std::span<const std::uint8_t>)>;
    using Source = std::function<bool(std::span<std::uint8_t>)>;

    // Runs a call to its end: moves frames between the channel and the call's state machine,
    // and the stream's data into sink or out of source; tells the progress meter and heeds
    // a cancel.
    // With MeterFollows::kNo the sink tells the meter itself (a stream of several files); with
    // acked, a sent stream of several files tells it from the bytes the device acknowledged
    // (false: the callback stops the call).
    enum class MeterFollows { kYes, kNo };
    using Acked = std::function<bool(std::uint64_t)>;
    // A failure is as the call's state machine tells it: Fail names what the call was doing.
    proto::CallResult Run(proto::HostCall& call, const Sink& sink, const Source& source,
                          MeterFollows meter_follows = MeterFollows::kYes,
                          const Acked& acked = {});
    proto::Millis Now() const { return proto::ToMillis(channel_->Now()); }
    proto::CallTiming Timing(Millis retry) const;
    // How the host's streams go out (a PUT's file or a PUT_FILES batch): as the device agreed.
    proto::StreamConfig SendConfig() const;
    Millis RetryInterval() const;
    // What the end of a call gives the line to take its last frames.
    Millis LastWordBudget() const;

    // Sends request until its response (the final one) arrives, again every retry while
    // nothing of it does.
    Result<proto::Frame> Transact(const proto::Frame& request, Millis retry);
    // HELLO in the given version until the device answers or the silence bound passes.
    Result<proto::Frame> Hello(const proto::HelloRequest& hello);
    // A request's typed answer; a status other than OK the device answered fails it.
    template <class Response, class Message>
    Result<Response> Ask(proto::MessageType type, const Message& message);
    Result<> StatusRequest(proto::MessageType type, std::string_view path);
    Result<> DriveCommand(proto::MessageType type, char drive);
    // Parses a PDC path for doing; 1100 when it is not one.
    Result<proto::PdcPath> PdcPathOf(std::string_view text, bool file);

    // Whether the frame that completes a received stream gets its acknowledgement. A GET
    // followed at once by the next of its batch can leave it out: that request ends the
    // device's stream just as well, and a small file saves the bytes and the wait.
    enum class LastAck { kSend, kLeaveToNextRequest };
    // interrupted, when given, receives whether the line or a cancel ended the stream
    // (HostCall::Interrupted).
    Result<> ReceiveStream(const proto::Frame& request, std::uint64_t max_size,
                           const proto::HostCall::Announce& announce, const Sink& sink,
                           LastAck last_ack = LastAck::kSend, bool* interrupted = nullptr);
    // refusal, when given, receives the status the device refused the PUT with, if it did.
    Result<> SendStream(const proto::PutRequest& put, const Source& source,
                        std::optional<proto::Status>* refusal = nullptr);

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
    static Result<> EndBatch(Result<> result, std::size_t done, std::size_t count);
    // The next files of a batch by one GET_FILES; done counts those in place. whole: the
    // index of a file asked for whole, its part not trusted (set here when it was not, once).
    Result<> GetRecords(const std::vector<Pair>& files, std::size_t& done,
                        std::optional<std::size_t>& whole);
    Result<> GetOne(std::string_view pdc_file, PcTarget target, BatchPlace place);
    // One GET of pdc into target, continuing a part there when may_continue; start_over says
    // the part could not be trusted (the device's answer, or the file made of it, disagreed).
    Result<> GetAttempt(const proto::PdcPath& pdc, PcTarget& target, BatchPlace place,
                        bool may_continue, bool& start_over);
    Result<> PutOne(const std::filesystem::path& pc_file, std::string_view pdc_dir,
                    BatchPlace place);
    // The PDC file a PC file goes to in pdc_dir, under its own name (which must be 8.3).
    Result<proto::PdcPath> PutTargetOf(const std::filesystem::path& pc_file,
                                       std::string_view pdc_dir);
    class RecordFeed;
    // The next files of a batch by one PUT_FILES; done counts those in place. whole: the
    // index of a file that goes whole, its part on the device not trusted.
    Result<> PutRecords(const std::vector<Pair>& files, std::size_t& done,
                        std::optional<std::size_t>& whole);
    // The partial file a cut GET left for target from the device file at place, taken to be
    // continued, with from telling what it holds; null when there is none.
    std::unique_ptr<hostfs::ReplacingFile> ResumablePcFile(PcTarget& target, std::uint32_t place,
                                                           proto::ResumePoint& from);
    // How much of pdc_file a cut PUT of source left on the device (source.held, held_crc).
    Result<> AskHeld(const std::string& pdc_file, proto::ResumePoint& source);

    TransportOpener opener_;
    Settings settings_;
    std::unique_ptr<Channel> channel_;
    proto::LineTiming line_;
    proto::HelloResponse device_;
    std::uint16_t max_chunk_ = proto::kMaxChunk;
    std::size_t first_chunk_ = proto::kMinChunk;  // the next PUT's first frames (NextFirstChunk)
    bool get_files_ = true;  // GET_FILES with indexed records (until the device refuses it)
    bool compress_ = false;  // stream data the host sends goes compressed
    bool long_frames_ = false;  // a compressed frame may stand for up to kMaxLongChunk bytes
    bool pieces_ = false;       // a frame the host sends again may go in pieces
    bool probe_ = false;        // the host's stream timer asks by PROBE before sending again
    bool resume_ = false;    // GET and PUT may continue what a cut transfer left, checked whole
    bool put_files_ = false;     // PUT_FILES
    bool batch_resume_ = false;  // GET_FILES and PUT_FILES continue too

    std::atomic<bool> cancel_{false};
    Waker waker_;
    ProgressFn progress_;
    std::optional<ProgressMeter> meter_;
    std::string doing_;  // what the call in progress asks, for its failure's text
};

// The default link's session: the one link_rt.h's functions use.
Session& TheSession();

// A PC file to write at a host path, its folder opened as the path says (links followed);
// fails (LINK_RT_PC_IO_FAIL) when the folder cannot be opened or the path names no file.
Result<PcTarget> HostTarget(const std::filesystem::path& file);

// The PC file a transfer writes: a hidden temporary beside the target, put in place by Commit
// (temporaries a killed program of ours left in that folder go first).
Result<std::unique_ptr<hostfs::ReplacingFile>> CreatePcFile(PcTarget target);

// A PC file's failure as the library reports it: LINK_RT_PC_IO_FAIL, and why.
Failure PcFileFailure(Failure failure);

}  // namespace linkrt
