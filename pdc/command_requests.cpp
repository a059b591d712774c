// The device commands: requests that only ask the device and answer at once, however long the
// device takes (the server runs them apart from the line).
#include <string_view>

#include "pdc/date_time.h"
#include "pdc/request_handlers.h"
#include "pdc/responses.h"

namespace pdc {
namespace {

using proto::Frame;
using proto::MessageType;
using proto::ResponseCode;

// A request naming a path, answered with the status of what the device did with it.
template <typename Action>
Reply OnPath(const Frame& request, Action action) {
    // The parsed message stays alive until the reply is built, so the view handed to the action
    // remains valid throughout the call.
    const auto m = proto::Parse<proto::PathRequest>(request);
    if (!m) return BadRequest(request);
    const Status status = action(std::string_view(m->path));
    // DriveOf gives nothing for a path that does not parse, so an invalid path reaches ToWire
    // without a drive.
    return ResponseWith(request.type, request.seq, ToWire(status, Device::DriveOf(m->path)));
}

// A request naming a drive, answered likewise.
template <typename Action>
Reply OnDrive(const Frame& request, Action action) {
    const auto m = proto::Parse<proto::DriveRequest>(request);
    if (!m) return BadRequest(request);
    // The letter goes to the action unchecked: Device answers InvalidPath for one that is neither
    // C nor D, so only a payload that does not parse is a bad request.
    return ResponseWith(request.type, request.seq, ToWire(action(m->drive), m->drive));
}

}  // namespace

Reply OnDelete(const Frame& request, const RequestContext& context) {
    return OnPath(request, [&](std::string_view path) { return context.device.DeleteFile(path); });
}

Reply OnFileExists(const Frame& request, const RequestContext& context) {
    return OnPath(request, [&](std::string_view path) { return context.device.FileExists(path); });
}

Reply OnDirExists(const Frame& request, const RequestContext& context) {
    return OnPath(request,
                  [&](std::string_view path) { return context.device.DirectoryExists(path); });
}

Reply OnFormat(const Frame& request, const RequestContext& context) {
    return OnDrive(request, [&](char drive) { return context.device.Format(drive); });
}

Reply OnDefrag(const Frame& request, const RequestContext& context) {
    return OnDrive(request, [&](char drive) { return context.device.Defragment(drive); });
}

Reply OnFirmware(const Frame& request, const RequestContext& context) {
    if (!request.payload.empty()) return BadRequest(request);
    // The request names no drive, so a fixed letter fills the argument. UpgradeFirmware never
    // returns Unformatted, since it turns that status into NoFirmware.
    return ResponseWith(request.type, request.seq, ToWire(context.device.UpgradeFirmware(), 'C'));
}

Reply OnSetTime(const Frame& request, const RequestContext& context) {
    const auto m = proto::Parse<proto::SetTimeRequest>(request);
    // A payload that does not parse and a date the clock cannot hold both end as an empty value,
    // so one test refuses both before the clock is touched.
    const auto when = m ? FromDateTime(m->time) : std::nullopt;
    if (!when) return BadRequest(request);
    // The device keeps the difference from the host's clock, so its time runs on. Set to 12:00
    // while the host shows 11:30, it holds +30 minutes and shows 12:10 ten minutes later.
    context.device.SetClock(*when);
    return ResponseWith(request.type, request.seq, proto::Status::kOk);
}

Reply OnSerial(const Frame& request, const RequestContext& context) {
    if (!request.payload.empty()) return BadRequest(request);
    // Built directly rather than with ResponseWith, because the answer carries the serial number
    // beside the status.
    return proto::MakeFrame(
        ResponseCode(MessageType::kSerial), request.seq,
        proto::SerialResponse{proto::Status::kOk, context.device.GetIdentity().serial_number});
}

Reply OnInfo(const Frame& request, const RequestContext& context) {
    if (!request.payload.empty()) return BadRequest(request);
    const Device& device = context.device;
    const DeviceInfo info = device.Info();
    proto::InfoResponse m;
    m.model = info.model;
    m.firmware_version = info.firmware_version;
    m.serial_number = info.serial_number;
    m.clock = ToDateTime(info.clock);
    // Free and total are both 0 for an unformatted drive and also when the host cannot tell the
    // space; the formatted bits below tell the two cases apart.
    m.free_c = info.c.free;
    m.total_c = info.c.total;
    m.free_d = info.d.free;
    m.total_d = info.d.total;
    // Bit 0 stands for drive C and bit 1 for drive D: both formatted give 3, D alone gives 2,
    // neither gives 0.
    m.formatted = static_cast<std::uint8_t>((device.GetDrive('C')->Formatted() ? 1 : 0) |
                                            (device.GetDrive('D')->Formatted() ? 2 : 0));
    return proto::MakeFrame(ResponseCode(MessageType::kInfo), request.seq, m);
}

// Only acknowledges: the device is not touched, and the reply is the same whatever the payload
// holds.
Reply OnBye(const Frame& request, const RequestContext&) {
    return ResponseWith(request.type, request.seq, proto::Status::kOk);
}

}  // namespace pdc
