/*
 * Picks the handler for a request by its type byte and returns that handler's reply unchanged.
 */
#include "pdc/requests.h"

#include "pdc/request_handlers.h"
#include "pdc/responses.h"

namespace pdc {

using proto::MessageType;

// Keeps the request's type and seq, so the answer has that type's layout and the host can match it
// to its request.
proto::Frame BadRequest(const proto::Frame& request) {
    return ResponseWith(request.type, request.seq, proto::Status::kBadRequest);
}

// For types outside its OpensStream, kResume among them, the server runs this on another thread
// and dereferences the response, so their handlers must always set one.
Reply CarryOut(const proto::Frame& request, const RequestContext& context) {
    switch (static_cast<MessageType>(request.type)) {
        case MessageType::kList: return OnList(request, context);
        case MessageType::kGet: return OnGet(request, context);
        case MessageType::kResume: return OnResume(request, context);
        case MessageType::kGetFiles: return OnGetFiles(request, context);
        case MessageType::kPutFiles: return OnPutFiles(request, context);
        case MessageType::kPut: return OnPut(request, context);
        case MessageType::kDelete: return OnDelete(request, context);
        case MessageType::kFileExists: return OnFileExists(request, context);
        case MessageType::kDirExists: return OnDirExists(request, context);
        case MessageType::kFormat: return OnFormat(request, context);
        case MessageType::kDefrag: return OnDefrag(request, context);
        case MessageType::kFirmware: return OnFirmware(request, context);
        case MessageType::kSetTime: return OnSetTime(request, context);
        case MessageType::kSerial: return OnSerial(request, context);
        case MessageType::kInfo: return OnInfo(request, context);
        case MessageType::kBye: return OnBye(request, context);
        // The type comes off the line as a raw byte, so a value that no case names can arrive
        // here.
        default: return ResponseWith(request.type, request.seq, proto::Status::kUnsupported);
    }
}

}  // namespace pdc
