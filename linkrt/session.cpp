/*
 * Opens and closes the link to a device and runs its short request-and-answer commands. Open gets
 * a transport from the opener or the serial port, wraps it in a channel and exchanges HELLO, whose
 * answer settles the features the session uses. The commands check that the link is open, check
 * their argument if they take one, note in doing_ what is under way and go through Ask, which
 * turns a bad status into a Failure. Fail puts doing_ before the message, so its text must be set
 * before a step that can fail.
 */
#include "linkrt/session.h"

#include "link_rt/link_rt.h"
#include "linkrt/serial_transport.h"
#include "linkrt/trace.h"
#include "protocol/compression.h"
#include "protocol/stream.h"
#include "protocol/timing.h"

#include <algorithm>
#include <chrono>

namespace linkrt {
namespace {

using proto::MessageType;
using proto::Status;

}  // namespace

Session::Session() = default;

void Session::SetOpener(TransportOpener opener) { opener_ = std::move(opener); }

// Clears what the last call left behind. A waker still signalled would end the first waiting
// exchange of the new call at once with kWoken, and an old doing_ would stand before errors it has
// nothing to do with.
void Session::BeginCall() {
    doing_.clear();
    cancel_.store(false, std::memory_order_relaxed);
    waker_.Clear();
}

Failure Session::NotOpen() { return Fail(LINK_RT_NOT_OPEN, "the link is not open"); }

// With doing_ "SET_TIME" and why "not a valid date and time" the failure reads "SET_TIME: not a
// valid date and time"; with doing_ empty, why stands alone. The trace gets the same text.
Failure Session::Fail(int code, std::string why) {
    Failure failure{code, doing_.empty() ? std::move(why) : doing_ + ": " + why};
    Trace(failure.why);
    return failure;
}

// An earlier link is closed first, even if the new one then fails. On failure no channel is left,
// so the session stays closed.
Result<> Session::Open(const PortRequest& request, const Settings& settings) {
    Close();
    settings_ = settings;
    doing_ = "open";  // the port's error names the port
    // This failure is what the caller gets when an opener returns nothing usable; the serial
    // branch overwrites it with its own result.
    Result<std::unique_ptr<Transport>> transport =
        Failure{LINK_RT_PORT_FAIL, "the port cannot be opened"};
    if (!opener_)
        transport = OpenSerialPort(request.path, {request.baud, request.parity, request.stop_bits},
                                   waker_.Handle());
    else if (auto opened = opener_(request))
        transport = std::move(opened);
    if (!transport) return Fail(std::move(transport).Error());
    line_ = proto::LineTiming(request.baud, proto::BitsPerByte(request.parity, request.stop_bits));
    channel_ = std::make_unique<Channel>(std::move(*transport), request.baud);
    channel_->DiscardInput();
    channel_->ResetIds();
    // HELLO goes out uncoded, since whether the device knows coded frames is learned only from its
    // answer; they are agreed at the end of Open.
    channel_->AgreeFec(false);

    doing_ = "HELLO on " + request.path;
    proto::HelloRequest ours;
    // Features are taken from the bits both sides offer, so clearing this one also keeps long
    // frames off, which need compression.
    if (!settings_.compression || !proto::CompressionBuilt())
        ours.capabilities &= ~proto::kCapCompression;
    auto reply = Hello(ours);
    auto answer = reply ? proto::Parse<proto::HelloResponse>(*reply) : std::nullopt;
    if (answer && answer->status != Status::kOk && answer->version < ours.version &&
        answer->version >= proto::kOldestProtocolVersion) {
        // An older device: it answers with its own version (UNSUPPORTED, or BAD_REQUEST when
        // it finds the payload too long first) and is asked again in that version.
        ours = {answer->version, proto::kMaxChunk, 0};
        // Asked again only once. The checks below compare with the version now in ours, so a
        // device that changes its version again is refused.
        reply = Hello(ours);
        answer = reply ? proto::Parse<proto::HelloResponse>(*reply) : std::nullopt;
    }
    // The order matters: without a reply there is also no answer, and the later branches read
    // *reply or *answer.
    std::optional<Failure> failed;
    if (!reply) {
        failed = std::move(reply).Error();
        // The port did open, so a failed connection at this point means that nobody answered on
        // it. Other codes pass unchanged.
        if (failed->code == LINK_RT_CONNECTION_FAIL) failed->code = LINK_RT_NO_DEVICE;
    } else if (!answer || answer->status != Status::kOk) {
        failed = Fail(LINK_RT_PROTOCOL_FAIL, "refused: " + proto::Describe(*reply));
    } else if (answer->version != ours.version) {
        failed = Fail(LINK_RT_PROTOCOL_FAIL,
                      "the device speaks protocol version " + std::to_string(answer->version));
    } else if (answer->max_chunk < proto::kMinChunk) {
        failed = Fail(LINK_RT_PROTOCOL_FAIL, "the device takes frames of " +
                                                 std::to_string(answer->max_chunk) +
                                                 " bytes, fewer than the protocol's least");
    }
    // The channel is dropped here rather than through Close, so no BYE goes to a device with which
    // no session was agreed.
    if (failed) {
        channel_.reset();
        return std::move(*failed);
    }
    device_ = *answer;
    if (device_.kind != proto::DeviceKind::kCradle) {
        device_.cradle_name.clear();
        device_.cradle_version = 0;
    }
    // Any device that got this far takes frames of this size, as smaller limits were refused
    // above.
    first_chunk_ = proto::kMinChunk;
    get_files_ = (answer->capabilities & ours.capabilities & proto::kCapRecordIndex) != 0;
    compress_ = (answer->capabilities & ours.capabilities & proto::kCapCompression) != 0;
    long_frames_ = compress_ && (answer->capabilities & ours.capabilities & proto::kCapLongFrames);
    pieces_ = (answer->capabilities & ours.capabilities & proto::kCapFramePieces) != 0;
    probe_ = (answer->capabilities & ours.capabilities & proto::kCapProbe) != 0;
    // A continued transfer is trusted only when checked whole: with a device that continues
    // but sends or checks no digest, every transfer goes whole.
    constexpr std::uint32_t kResumeChecked = proto::kCapResume | proto::kCapDigest;
    // Compared with the whole mask, not with zero: if the two bits were 4 and 8, a device offering
    // only 4 would give 4, not 12, and resuming stays off.
    resume_ = (answer->capabilities & ours.capabilities & kResumeChecked) == kResumeChecked;
    put_files_ = (answer->capabilities & ours.capabilities & proto::kCapPutFiles) != 0;
    batch_resume_ =
        resume_ && (answer->capabilities & ours.capabilities & proto::kCapBatchResume) != 0;
    max_chunk_ = std::min<std::uint16_t>(answer->max_chunk, proto::kMaxChunk);
    const bool fec = (answer->capabilities & ours.capabilities & proto::kCapFec) != 0;
    channel_->AgreeFec(fec, proto::MarksAgreed(answer->capabilities & ours.capabilities));
    Trace("open " + request.path + ": " + answer->model + " serial " + answer->serial_number +
          " firmware " + answer->firmware_version +
          (device_.cradle_name.empty() ? "" : " cradle " + device_.cradle_name) + ", protocol " +
          std::to_string(answer->version) + (compress_ ? ", compressed" : "") +
          (fec ? ", coded frames" : ""));
    return {};
}

// Goes past Ask because Ask turns a refusal into a Failure, and Open needs the version inside the
// refused answer to try again.
Result<proto::Frame> Session::Hello(const proto::HelloRequest& hello) {
    return Transact(
        proto::MakeFrame(proto::RequestCode(MessageType::kHello), channel_->NextId(), hello),
        Millis(proto::kHelloRetry));
}

// Neither checks that the link is open nor sets doing_; the caller must have done both. On failure
// source keeps its old values.
Result<> Session::AskHeld(const std::string& pdc_file, proto::ResumePoint& source) {
    auto answer =
        Ask<proto::ResumeResponse>(MessageType::kResume, proto::ResumeRequest{pdc_file, source});
    if (!answer) return std::move(answer).Error();
    // A device claiming more than the source has cannot hold a part of it: with size 1000, held
    // 1200 counts as 0, while held 1000 stands. The checksum is zeroed along with it.
    source.held = answer->held <= source.size ? answer->held : 0;
    source.held_crc = source.held > 0 ? answer->held_crc : 0;
    return {};
}

// Can be called on a closed session, where it sends nothing. The agreed features keep their old
// values until the next successful Open sets them again.
void Session::Close() {
    if (channel_) {
        // Best effort: the device drops its state; nothing waits for the answer.
        (void)channel_->Send(proto::MakeFrame(proto::RequestCode(MessageType::kBye),
                                              channel_->NextId(), proto::NoPayload{}),
                             Millis(200));
    }
    channel_.reset();
    device_ = {};
}

// Needs an open channel. It fails in three ways: Transact's own failure, a reply that does not
// parse, and a parsed reply whose status maps to anything but LINK_RT_OK. A Response returned from
// here therefore always carries a good status.
template <class Response, class Message>
Result<Response> Session::Ask(MessageType type, const Message& message) {
    const proto::Frame frame =
        proto::MakeFrame(proto::RequestCode(type), channel_->NextId(), message);
    auto reply = Transact(frame, RetryInterval());
    if (!reply) return std::move(reply).Error();
    auto response = proto::Parse<Response>(*reply);
    if (!response)
        return Fail(LINK_RT_PROTOCOL_FAIL, "a malformed response: " + proto::Describe(*reply));
    const int code = proto::CodeForStatus(response->status);
    if (code != LINK_RT_OK)
        return Fail(code,
                    std::string("the device answered ") + proto::StatusName(response->status));
    return std::move(*response);
}

Result<proto::PdcPath> Session::PdcPathOf(std::string_view text, bool file) {
    auto path = proto::ParsePdcPath(text);
    if (!path || (file && path->components.empty()))  // a drive root is no file
        return Fail(LINK_RT_INVALID_PATH, "\"" + std::string(text) + "\" is not a valid PDC " +
                                              (file ? "file path" : "path"));
    return std::move(*path);
}

Result<> Session::StatusRequest(MessageType type, std::string_view path) {
    doing_ = std::string(proto::MessageName(proto::RequestCode(type))) + " " + std::string(path);
    auto answer = Ask<proto::StatusResponse>(type, proto::PathRequest{std::string(path)});
    if (!answer) return std::move(answer).Error();
    return {};
}

Result<> Session::Delete(std::string_view pdc_file) {
    if (!IsOpen()) return NotOpen();
    const auto path = PdcPathOf(pdc_file, true);
    if (!path) return path.Error();
    // The text rebuilt from the parsed path is sent, not the caller's own spelling.
    return StatusRequest(MessageType::kDelete, path->Text());
}

// Success means yes. A missing file can only come back as a Failure, as does a lost link, so
// callers must look at the code to tell them apart. A drive root passes the path check here.
Result<> Session::FileExists(std::string_view pdc_file) {
    if (!IsOpen()) return NotOpen();
    const auto path = PdcPathOf(pdc_file, false);
    if (!path) return path.Error();
    return StatusRequest(MessageType::kFileExists, path->Text());
}

Result<> Session::DirectoryExists(std::string_view pdc_dir) {
    if (!IsOpen()) return NotOpen();
    const auto path = PdcPathOf(pdc_dir, false);
    if (!path) return path.Error();
    return StatusRequest(MessageType::kDirExists, path->Text());
}

Result<> Session::DriveCommand(MessageType type, char drive) {
    if (!IsOpen()) return NotOpen();
    const auto letter = proto::PdcDrive(drive);  // either case
    // Set before the letter is checked, so that the error names the drive as the caller gave it.
    doing_ = std::string(proto::MessageName(proto::RequestCode(type))) + " " +
             letter.value_or(drive) + ":";
    if (!letter) return Fail(LINK_RT_INVALID_PATH, "no such drive");
    auto answer = Ask<proto::StatusResponse>(type, proto::DriveRequest{*letter});
    if (!answer) return std::move(answer).Error();
    return {};
}

Result<> Session::Format(char drive) { return DriveCommand(MessageType::kFormat, drive); }
Result<> Session::Defrag(char drive) { return DriveCommand(MessageType::kDefrag, drive); }

Result<> Session::Firmware() {
    if (!IsOpen()) return NotOpen();
    doing_ = "FIRMWARE";
    auto answer = Ask<proto::StatusResponse>(MessageType::kFirmware, proto::NoPayload{});
    if (!answer) return std::move(answer).Error();
    return {};
}

Result<> Session::SetClock(const proto::DateTime& t) {
    if (!IsOpen()) return NotOpen();
    doing_ = "SET_TIME";
    // Checked before anything is sent, so an impossible date never reaches the device.
    if (!proto::IsValidDateTime(t)) return Fail(LINK_RT_BAD_ARGUMENT, "not a valid date and time");
    auto answer = Ask<proto::StatusResponse>(MessageType::kSetTime, proto::SetTimeRequest{t});
    if (!answer) return std::move(answer).Error();
    return {};
}

// Asks the device afresh instead of using the serial number that HELLO left in device_.
Result<std::string> Session::SerialNumber() {
    if (!IsOpen()) return NotOpen();
    doing_ = "SERIAL";
    auto answer = Ask<proto::SerialResponse>(MessageType::kSerial, proto::NoPayload{});
    if (!answer) return std::move(answer).Error();
    return std::move(answer->serial_number);
}

Result<proto::InfoResponse> Session::Info() {
    if (!IsOpen()) return NotOpen();
    doing_ = "INFO";
    return Ask<proto::InfoResponse>(MessageType::kInfo, proto::NoPayload{});
}

}  // namespace linkrt
