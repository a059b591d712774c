// What the device does for each request, apart from the line: a request and what the link
// agreed on in, its response and the stream that follows it out. No state of the link here
// (which request is current, what a repeat gets, streams in flight): that is the server's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pdc/device.h"
#include "pdc/incoming_stream.h"
#include "pdc/stream_source.h"
#include "protocol/frame.h"
#include "protocol/messages.h"

namespace pdc {

// What a request is carried out against.
struct RequestContext {
    Device& device;
    std::uint32_t agreed;  // the capabilities the link's HELLO agreed on
};

// What a request comes to.
struct Reply {
    // A PUT or PUT_FILES the device takes: what its stream lands in and the bytes it carries.
    struct Put {
        std::unique_ptr<IncomingStream> sink;
        std::uint64_t size;
        bool batch = false;  // a PUT_FILES answers every failure with PUT_FILES_R
    };

    Reply() = default;
    Reply(proto::Frame frame) : response(std::move(frame)) {}  // NOLINT: a response alone

    // Nothing for an accepted PUT or PUT_FILES: its answer comes when the files are in.
    std::optional<proto::Frame> response;
    // LIST, GET and GET_FILES that succeed: what the stream after the response carries.
    std::unique_ptr<StreamSource> stream;
    // An accepted PUT or PUT_FILES.
    std::optional<Put> put;
};

// Carries the request out on the device: one handler per request type (request_handlers.h).
Reply CarryOut(const proto::Frame& request, const RequestContext& context);

}  // namespace pdc
