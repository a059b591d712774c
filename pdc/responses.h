// How the device's answers look on the wire: its statuses, and a response that carries only
// one.
#pragma once

#include <cstdint>
#include <optional>

#include "pdc/status.h"
#include "protocol/frame.h"
#include "protocol/messages.h"

namespace pdc {

// The status on the wire for what the device answered; drive tells which unformatted drive it
// was (either case), nothing when the request names none (an invalid path).
proto::Status ToWire(Status status, std::optional<char> drive);

// A response of the request's type carrying only a status, in the shape that type has.
proto::Frame ResponseWith(std::uint8_t request_type, std::uint32_t seq, proto::Status status);

}  // namespace pdc
