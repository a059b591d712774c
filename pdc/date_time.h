// The PDC keeps local time, as the wire's date-time carries it.
#pragma once

#include <optional>

#include "pdc/drive.h"
#include "protocol/messages.h"

namespace pdc {

proto::DateTime ToDateTime(Clock::time_point when);
// Nothing for a date-time the clock cannot hold (proto::IsValidDateTime: month 13, 31 February,
// a year outside the clock's, ...).
std::optional<Clock::time_point> FromDateTime(const proto::DateTime& when);

}  // namespace pdc
