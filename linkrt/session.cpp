#include "session.h"

#include "baud.h"
#include "link_rt.h"
#include "pdc_path.h"
#include "port_map.h"
#include "serial_transport.h"
#include "settings.h"
#include "stream.h"
#include "trace.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace linkrt {
namespace {

using proto::MessageType;
using proto::Status;

constexpr auto kHelloRetry = Millis(250);

std::unique_ptr<Transport> OpenSerial(const PortRequest& request) {
    std::string error;
    auto port =
        OpenSerialPort(request.path, {request.baud, request.parity, request.stop_bits}, error);
    if (!port) Trace("open failed: " + error);
    return port;
}

std::optional<char> DriveOf(const char* text) {
    if (!text || std::strlen(text) != 3 || text[1] != ':' || text[2] != '\\') return std::nullopt;
    const char drive = static_cast<char>(text[0] & ~0x20);  // either case
    if (drive != 'C' && drive != 'D') return std::nullopt;
    return drive;
}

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

bool IsBatchPlace(int count, int index) { return count >= 1 && index >= 0 && index < count; }

Session& TheSession() {
    static Session session;
    return session;
}

Session::Session() : opener_(OpenSerial) {}

void Session::SetOpener(TransportOpener opener) { opener_ = opener ? opener : OpenSerial; }

int Session::Open(int port_type, int port, int baud_code, int data_bits, int parity,
                  int stop_bits) {
    Close();
    PortRequest request;
    if (port_type == 0) {
        const auto path = ComPortPath(port);
        const auto baud = proto::BaudForCode(baud_code);
        // The protocol is binary: a line of 7 data bits cannot carry it.
        if (!path || !baud || data_bits != 8 || parity < 0 || parity > 2 || stop_bits < 1 ||
            stop_bits > 2)
            return LINK_RT_BAD_ARGUMENT;
        request = {false, *path, *baud, parity, stop_bits};
    } else if (port_type == 1) {
        const auto path = UsbPortPath();
        if (!path) return LINK_RT_PORT_FAIL;
        request = {true, *path, 115200, 0, 1};
    } else {
        return LINK_RT_BAD_ARGUMENT;
    }
    auto transport = opener_(request);
    if (!transport) return LINK_RT_PORT_FAIL;
    line_ = proto::LineTiming(request.baud, proto::BitsPerByte(request.parity, request.stop_bits));
    channel_ = std::make_unique<Channel>(std::move(transport), request.baud);
    channel_->DiscardInput();
    channel_->ResetIds();

    const proto::Frame hello = proto::MakeFrame(proto::RequestCode(MessageType::kHello),
                                                channel_->NextId(), proto::HelloRequest{});
    const Reply reply = Transact(hello, kHelloRetry);
    const auto answer =
        reply.frame ? proto::Parse<proto::HelloResponse>(*reply.frame) : std::nullopt;
    int code = LINK_RT_OK;
    if (reply.code != LINK_RT_OK)
        code = reply.code == LINK_RT_CONNECTION_FAIL ? LINK_RT_NO_DEVICE : reply.code;
    else if (!answer || answer->status != Status::kOk)
        code = Failure(LINK_RT_PROTOCOL_FAIL, "HELLO refused: " + proto::Describe(*reply.frame));
    else if (answer->version != proto::kProtocolVersion)
        code = Failure(LINK_RT_PROTOCOL_FAIL,
                       "the device speaks protocol version " + std::to_string(answer->version));
    else if (answer->max_chunk < proto::kMinChunk)
        code = Failure(LINK_RT_PROTOCOL_FAIL, "the device takes frames of " +
                                                  std::to_string(answer->max_chunk) +
                                                  " bytes, fewer than the protocol's least");
    if (code != LINK_RT_OK) {
        channel_.reset();
        return code;
    }
    device_ = *answer;
    first_chunk_ = proto::kMinChunk;
    max_chunk_ = std::min<std::uint16_t>(answer->max_chunk, proto::kMaxChunk);
    if (answer->kind == proto::DeviceKind::kCradle) cradle_name_ = answer->cradle_name;
    Trace("open " + request.path + ": " + answer->model + " serial " + answer->serial_number +
          " firmware " + answer->firmware_version +
          (cradle_name_.empty() ? "" : " cradle " + cradle_name_));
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
    cradle_name_.clear();
    listing_.reset();
    listing_unformatted_ = false;
    return LINK_RT_OK;
}

const char* Session::DeviceName() const {
    return device_.kind == proto::DeviceKind::kCradle && channel_ ? cradle_name_.c_str() : nullptr;
}

int Session::DeviceVersion() const {
    return device_.kind == proto::DeviceKind::kCradle && channel_ ? device_.cradle_version : 0;
}

template <class Response, class Message>
Session::Answer<Response> Session::Ask(MessageType type, const Message& message) {
    const proto::Frame frame =
        proto::MakeFrame(proto::RequestCode(type), channel_->NextId(), message);
    const Reply reply = Transact(frame, RetryInterval());
    if (reply.code != LINK_RT_OK) return {reply.code, std::nullopt};
    auto response = proto::Parse<Response>(*reply.frame);
    if (!response)
        return {Failure(LINK_RT_PROTOCOL_FAIL,
                        "a malformed response: " + proto::Describe(*reply.frame)),
                std::nullopt};
    const int code = CodeForStatus(response->status);
    if (code != LINK_RT_OK) return {code, std::nullopt};
    return {LINK_RT_OK, std::move(response)};
}

int Session::StatusRequest(MessageType type, std::string_view path) {
    return Ask<proto::StatusResponse>(type, proto::PathRequest{std::string(path)}).code;
}

int Session::Delete(const char* pdc_path) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    const auto path = pdc_path ? proto::ParsePdcPath(pdc_path) : std::nullopt;
    if (!path || path->components.empty()) return LINK_RT_INVALID_PATH;
    return StatusRequest(MessageType::kDelete, path->Text());
}

int Session::FileExists(const char* pdc_path) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    const auto path = pdc_path ? proto::ParsePdcPath(pdc_path) : std::nullopt;
    if (!path) return LINK_RT_INVALID_PATH;
    return StatusRequest(MessageType::kFileExists, path->Text());
}

int Session::DirectoryExists(const char* pdc_path) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    const auto path = pdc_path ? proto::ParsePdcPath(pdc_path) : std::nullopt;
    if (!path) return LINK_RT_INVALID_PATH;
    return StatusRequest(MessageType::kDirExists, path->Text());
}

int Session::DriveCommand(MessageType type, const char* drive_text) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    const auto drive = DriveOf(drive_text);
    if (!drive) return LINK_RT_INVALID_PATH;
    return Ask<proto::StatusResponse>(type, proto::DriveRequest{*drive}).code;
}

int Session::Format(const char* drive) { return DriveCommand(MessageType::kFormat, drive); }
int Session::Defrag(const char* drive) { return DriveCommand(MessageType::kDefrag, drive); }

int Session::Firmware(int reserved1, int reserved2) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    if (reserved1 != 0 || reserved2 != 0) return LINK_RT_BAD_ARGUMENT;
    return Ask<proto::StatusResponse>(MessageType::kFirmware, proto::NoPayload{}).code;
}

int Session::SetDate(int time) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    if (time < 0) return LINK_RT_BAD_ARGUMENT;
    const std::time_t when = time == 0 ? std::time(nullptr) : static_cast<std::time_t>(time);
    std::tm local{};
    if (!::localtime_r(&when, &local) || local.tm_year + 1900 < proto::kFirstClockYear ||
        local.tm_year + 1900 > proto::kLastClockYear)
        return LINK_RT_BAD_ARGUMENT;
    proto::DateTime t;
    t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    t.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    t.day = static_cast<std::uint8_t>(local.tm_mday);
    t.hour = static_cast<std::uint8_t>(local.tm_hour);
    t.minute = static_cast<std::uint8_t>(local.tm_min);
    t.second = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));
    return Ask<proto::StatusResponse>(MessageType::kSetTime, proto::SetTimeRequest{t}).code;
}

int Session::SerialNumber(char* buffer) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    if (!buffer) return LINK_RT_BAD_ARGUMENT;
    const auto answer = Ask<proto::SerialResponse>(MessageType::kSerial, proto::NoPayload{});
    if (!answer.response) return answer.code;
    const std::string& serial = answer.response->serial_number;
    const std::size_t n = std::min<std::size_t>(serial.size(), 19);
    std::memcpy(buffer, serial.data(), n);
    buffer[n] = '\0';
    return LINK_RT_OK;
}

int Session::Info(int r1, int r2, int r3, int r4, int r5) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    if (r1 || r2 || r3 || r4 || r5) return LINK_RT_BAD_ARGUMENT;
    const auto answer = Ask<proto::InfoResponse>(MessageType::kInfo, proto::NoPayload{});
    const auto& info = answer.response;
    if (info && TraceEnabled()) {
        char clock[32];
        std::snprintf(clock, sizeof clock, "%04u-%02u-%02u %02u:%02u:%02u", info->clock.year,
                      info->clock.month, info->clock.day, info->clock.hour, info->clock.minute,
                      info->clock.second);
        Trace("info: model " + info->model + ", firmware " + info->firmware_version + ", serial " +
              info->serial_number + ", clock " + clock + ", C: " + std::to_string(info->free_c) +
              " of " + std::to_string(info->total_c) + " bytes free, D: " +
              std::to_string(info->free_d) + " of " + std::to_string(info->total_d) +
              " bytes free, formatted " + std::to_string(info->formatted));
    }
    return answer.code;
}

}  // namespace linkrt
