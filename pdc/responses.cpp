/*
 * Translates device results into protocol statuses and builds answers that carry nothing but a
 * status.
 */
#include "pdc/responses.h"

#include "protocol/pdc_path.h"

namespace pdc {

using proto::Frame;
using proto::MessageType;

proto::Status ToWire(Status status, std::optional<char> drive) {
    switch (status) {
        case Status::Ok: return proto::Status::kOk;
        case Status::InvalidPath: return proto::Status::kInvalidPath;
        case Status::Unformatted:
            // Brings the letter to one case, so the tests below need only capitals; an absent or
            // refused letter equals neither and ends as kInvalidPath.
            drive = drive ? proto::PdcDrive(*drive) : std::nullopt;
            return drive == 'C'   ? proto::Status::kUnformattedC
                   : drive == 'D' ? proto::Status::kUnformattedD
                                  : proto::Status::kInvalidPath;
        case Status::NotFound:
        case Status::WrongKind: return proto::Status::kNotFound;
        case Status::DiskFull: return proto::Status::kDiskFull;
        case Status::NoFirmware: return proto::Status::kNoFirmware;
        case Status::BadFirmware: return proto::Status::kBadFirmware;
        case Status::Changed: return proto::Status::kBadRequest;
        // Shares the final return with any value outside the enumerators; having no default lets a
        // compiler warn when a new Status is not handled.
        case Status::IoFailure: break;
    }
    return proto::Status::kDeviceFail;
}

Frame ResponseWith(std::uint8_t request_type, std::uint32_t seq, proto::Status status) {
    const std::uint8_t type = static_cast<std::uint8_t>(request_type | proto::kResponseBit);
    // Switches on the request's own type, since type already carries the response bit.
    switch (static_cast<MessageType>(request_type)) {
        case MessageType::kList: return proto::MakeFrame(type, seq, proto::ListResponse{status, 0});
        case MessageType::kGet:
        case MessageType::kGetFiles:
            return proto::MakeFrame(type, seq, proto::GetResponse{status, 0});
        case MessageType::kPutFiles:
            return proto::MakeFrame(type, seq, proto::PutFilesResponse{status, 0});
        case MessageType::kSerial:
            return proto::MakeFrame(type, seq, proto::SerialResponse{status, {}});
        case MessageType::kInfo: {
            proto::InfoResponse info;
            info.status = status;
            return proto::MakeFrame(type, seq, info);
        }
        // Requests answered by a bare status end here, and so does a type CarryOut does not know,
        // whose kUnsupported reply still needs a layout.
        default: return proto::MakeFrame(type, seq, proto::StatusResponse{status});
    }
}

}  // namespace pdc
