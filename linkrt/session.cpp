#include "linkrt/session.h"

#include "link_rt/link_rt.h"
#include "linkrt/serial_transport.h"
#include "linkrt/trace.h"
#include "protocol/compression.h"
#include "protocol/stream.h"
#include "protocol/timing.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace linkrt {
namespace {

using proto::MessageType;
using proto::Status;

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

Session::Session() = default;

void Session::SetOpener(TransportOpener opener) { opener_ = std::move(opener); }

void Session::BeginCall() {
    why_.clear();
    doing_.clear();
    cancel_.store(false, std::memory_order_relaxed);
    waker_.Clear();
}

int Session::NotOpen() { return Fail(LINK_RT_NOT_OPEN, "the link is not open"); }

int Session::Fail(int code, std::string why) {
    why_ = doing_.empty() ? std::move(why) : doing_ + ": " + why;
    Trace(why_);
    return code;
}

int Session::FailInside(std::exception_ptr error) noexcept {
    const char* what = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "an exception of no known type";
    }
    try {
        return Fail(LINK_RT_INTERNAL_FAIL,
                    what ? std::string("internal error: ") + what : "out of memory");
    } catch (...) {
        // No memory even for the text: the short one fits the string's own room.
        why_.clear();
        if (why_.capacity() >= std::strlen("out of memory")) why_ = "out of memory";
    }
    return LINK_RT_INTERNAL_FAIL;
}

int Session::Open(const PortRequest& request, const Settings& settings) {
    Close();
    settings_ = settings;
    doing_ = "open";  // the port's error names the port
    std::string error = "the port cannot be opened";
    auto transport =
        opener_ ? opener_(request)
                : OpenSerialPort(request.path, {request.baud, request.parity, request.stop_bits},
                                 error, waker_.Handle());
    if (!transport) return Fail(LINK_RT_PORT_FAIL, error);
    line_ = proto::LineTiming(request.baud, proto::BitsPerByte(request.parity, request.stop_bits));
    channel_ = std::make_unique<Channel>(std::move(transport), request.baud);
    channel_->DiscardInput();
    channel_->ResetIds();

    doing_ = "HELLO on " + request.path;
    proto::HelloRequest ours;
    if (!settings_.compression || !proto::CompressionBuilt())
        ours.capabilities &= ~proto::kCapCompression;
    Reply reply = Hello(ours);
    auto answer = reply.frame ? proto::Parse<proto::HelloResponse>(*reply.frame) : std::nullopt;
    if (answer && answer->status != Status::kOk && answer->version < ours.version &&
        answer->version >= proto::kOldestProtocolVersion) {
        // An older device: it answers with its own version (UNSUPPORTED, or BAD_REQUEST when
        // it finds the payload too long first) and is asked again in that version.
        ours = {answer->version, proto::kMaxChunk, 0};
        reply = Hello(ours);
        answer = reply.frame ? proto::Parse<proto::HelloResponse>(*reply.frame) : std::nullopt;
    }
    int code = LINK_RT_OK;
    if (reply.code != LINK_RT_OK)
        code = reply.code == LINK_RT_CONNECTION_FAIL ? LINK_RT_NO_DEVICE : reply.code;
    else if (!answer || answer->status != Status::kOk)
        code = Fail(LINK_RT_PROTOCOL_FAIL, "refused: " + proto::Describe(*reply.frame));
    else if (answer->version != ours.version)
        code = Fail(LINK_RT_PROTOCOL_FAIL,
                    "the device speaks protocol version " + std::to_string(answer->version));
    else if (answer->max_chunk < proto::kMinChunk)
        code = Fail(LINK_RT_PROTOCOL_FAIL, "the device takes frames of " +
                                               std::to_string(answer->max_chunk) +
                                               " bytes, fewer than the protocol's least");
    if (code != LINK_RT_OK) {
        channel_.reset();
        return code;
    }
    device_ = *answer;
    if (device_.kind != proto::DeviceKind::kCradle) {
        device_.cradle_name.clear();
        device_.cradle_version = 0;
    }
    first_chunk_ = proto::kMinChunk;
    get_files_ = (answer->capabilities & ours.capabilities & proto::kCapRecordIndex) != 0;
    compress_ = (answer->capabilities & ours.capabilities & proto::kCapCompression) != 0;
    // A continued transfer is trusted only when checked whole: with a device that continues
    // but sends or checks no digest, every transfer goes whole.
    constexpr std::uint32_t kResumeChecked = proto::kCapResume | proto::kCapDigest;
    resume_ = (answer->capabilities & ours.capabilities & kResumeChecked) == kResumeChecked;
    max_chunk_ = std::min<std::uint16_t>(answer->max_chunk, proto::kMaxChunk);
    Trace("open " + request.path + ": " + answer->model + " serial " + answer->serial_number +
          " firmware " + answer->firmware_version +
          (device_.cradle_name.empty() ? "" : " cradle " + device_.cradle_name) + ", protocol " +
          std::to_string(answer->version) + (compress_ ? ", compressed" : ""));
    return LINK_RT_OK;
}

Session::Reply Session::Hello(const proto::HelloRequest& hello) {
    return Transact(
        proto::MakeFrame(proto::RequestCode(MessageType::kHello), channel_->NextId(), hello),
        Millis(proto::kHelloRetry));
}

int Session::AskHeld(const std::string& pdc_file, proto::ResumePoint& source) {
    const auto answer =
        Ask<proto::ResumeResponse>(MessageType::kResume, proto::ResumeRequest{pdc_file, source});
    if (answer.code != LINK_RT_OK) return answer.code;
    source.held = answer.response->held <= source.size ? answer.response->held : 0;
    source.held_crc = source.held > 0 ? answer.response->held_crc : 0;
    return LINK_RT_OK;
}

int Session::Close() {
    if (channel_) {
        // Best effort: the device drops its state; nothing waits for the answer.
        channel_->Send(proto::MakeFrame(proto::RequestCode(MessageType::kBye), channel_->NextId(),
                                        proto::NoPayload{}),
                       Millis(200));
    }
    channel_.reset();
    device_ = {};
    return LINK_RT_OK;
}

template <class Response, class Message>
Session::Answer<Response> Session::Ask(MessageType type, const Message& message) {
    const proto::Frame frame =
        proto::MakeFrame(proto::RequestCode(type), channel_->NextId(), message);
    const Reply reply = Transact(frame, RetryInterval());
    if (reply.code != LINK_RT_OK) return {reply.code, std::nullopt};
    auto response = proto::Parse<Response>(*reply.frame);
    if (!response)
        return {
            Fail(LINK_RT_PROTOCOL_FAIL, "a malformed response: " + proto::Describe(*reply.frame)),
            std::nullopt};
    const int code = CodeForStatus(response->status);
    if (code != LINK_RT_OK)
        return {
            Fail(code, std::string("the device answered ") + proto::StatusName(response->status)),
            std::nullopt};
    return {LINK_RT_OK, std::move(response)};
}

std::optional<proto::PdcPath> Session::PdcPathOf(std::string_view text, bool file) {
    auto path = proto::ParsePdcPath(text);
    if (path && file && path->components.empty()) path.reset();  // a drive root is no file
    if (!path)
        Fail(LINK_RT_INVALID_PATH,
             "\"" + std::string(text) + "\" is not a valid PDC " + (file ? "file path" : "path"));
    return path;
}

int Session::StatusRequest(MessageType type, std::string_view path) {
    doing_ = std::string(proto::MessageName(proto::RequestCode(type))) + " " + std::string(path);
    return Ask<proto::StatusResponse>(type, proto::PathRequest{std::string(path)}).code;
}

int Session::Delete(std::string_view pdc_file) {
    if (!IsOpen()) return NotOpen();
    const auto path = PdcPathOf(pdc_file, true);
    return path ? StatusRequest(MessageType::kDelete, path->Text()) : LINK_RT_INVALID_PATH;
}

int Session::FileExists(std::string_view pdc_file) {
    if (!IsOpen()) return NotOpen();
    const auto path = PdcPathOf(pdc_file, false);
    return path ? StatusRequest(MessageType::kFileExists, path->Text()) : LINK_RT_INVALID_PATH;
}

int Session::DirectoryExists(std::string_view pdc_dir) {
    if (!IsOpen()) return NotOpen();
    const auto path = PdcPathOf(pdc_dir, false);
    return path ? StatusRequest(MessageType::kDirExists, path->Text()) : LINK_RT_INVALID_PATH;
}

int Session::DriveCommand(MessageType type, char drive) {
    if (!IsOpen()) return NotOpen();
    const auto letter = proto::PdcDrive(drive);  // either case
    doing_ = std::string(proto::MessageName(proto::RequestCode(type))) + " " +
             letter.value_or(drive) + ":";
    if (!letter) return Fail(LINK_RT_INVALID_PATH, "no such drive");
    return Ask<proto::StatusResponse>(type, proto::DriveRequest{*letter}).code;
}

int Session::Format(char drive) { return DriveCommand(MessageType::kFormat, drive); }
int Session::Defrag(char drive) { return DriveCommand(MessageType::kDefrag, drive); }

int Session::Firmware() {
    if (!IsOpen()) return NotOpen();
    doing_ = "FIRMWARE";
    return Ask<proto::StatusResponse>(MessageType::kFirmware, proto::NoPayload{}).code;
}

int Session::SetClock(const proto::DateTime& t) {
    if (!IsOpen()) return NotOpen();
    doing_ = "SET_TIME";
    if (!proto::IsValidDateTime(t)) return Fail(LINK_RT_BAD_ARGUMENT, "not a valid date and time");
    return Ask<proto::StatusResponse>(MessageType::kSetTime, proto::SetTimeRequest{t}).code;
}

int Session::SerialNumber(std::string& serial) {
    if (!IsOpen()) return NotOpen();
    doing_ = "SERIAL";
    auto answer = Ask<proto::SerialResponse>(MessageType::kSerial, proto::NoPayload{});
    if (answer.response) serial = std::move(answer.response->serial_number);
    return answer.code;
}

int Session::Info(proto::InfoResponse& info) {
    if (!IsOpen()) return NotOpen();
    doing_ = "INFO";
    auto answer = Ask<proto::InfoResponse>(MessageType::kInfo, proto::NoPayload{});
    if (answer.response) info = std::move(*answer.response);
    return answer.code;
}

}  // namespace linkrt
