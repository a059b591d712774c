// One handler per request type, which requests.cpp dispatches to. Each parses its request
// (a malformed one is a bad request), asks the device and says what the answer is.
#pragma once

#include "pdc/requests.h"

namespace pdc {

// Requests answered with a stream, or a PUT's taking one (stream_requests.cpp).
Reply OnList(const proto::Frame& request, const RequestContext& context);
Reply OnGet(const proto::Frame& request, const RequestContext& context);
Reply OnGetFiles(const proto::Frame& request, const RequestContext& context);
Reply OnPut(const proto::Frame& request, const RequestContext& context);
Reply OnResume(const proto::Frame& request, const RequestContext& context);
Reply OnPutFiles(const proto::Frame& request, const RequestContext& context);

// The device commands (command_requests.cpp).
Reply OnDelete(const proto::Frame& request, const RequestContext& context);
Reply OnFileExists(const proto::Frame& request, const RequestContext& context);
Reply OnDirExists(const proto::Frame& request, const RequestContext& context);
Reply OnFormat(const proto::Frame& request, const RequestContext& context);
Reply OnDefrag(const proto::Frame& request, const RequestContext& context);
Reply OnFirmware(const proto::Frame& request, const RequestContext& context);
Reply OnSetTime(const proto::Frame& request, const RequestContext& context);
Reply OnSerial(const proto::Frame& request, const RequestContext& context);
Reply OnInfo(const proto::Frame& request, const RequestContext& context);
Reply OnBye(const proto::Frame& request, const RequestContext& context);

// The answer to a request that is malformed, or not allowed on this link.
proto::Frame BadRequest(const proto::Frame& request);

}  // namespace pdc
