// The PDC keeps local time, as the wire's date-time carries it.
#pragma once

#include <optional>

#include "drive.h"
#include "messages.h"

namespace pdc {

proto::DateTime ToDateTime(Clock::time_point when);
// Nothing for a date-time that names no moment (month 13, 31 February, ...) or lies outside
// the clock's years (proto::kFirstClockYear to proto::kLastClockYear).
std::optional<Clock::time_point> FromDateTime(const proto::DateTime& when);

}  // namespace pdc
