// The protocol's waits, for both ends: how often a device at work says BUSY, when the host sends
// a request again and when it takes the device for gone, and how long an end keeps what has
// gone quiet. Each is the fixed part of a wait; the line time of what must cross the wire first
// comes on top (line_timing.h). docs/protocol.md states these rules by these names.
#pragma once

#include "protocol/frame.h"

#include <algorithm>

namespace proto {

// A device working on a request for longer than kBusyInterval sends BUSY, and again every
// kBusyInterval until its response: that is the practice. What a host may count on is BUSY at
// least every kBusyGuarantee; the margin covers a device late to its timer.
inline constexpr Millis kBusyInterval = 250;
inline constexpr Millis kBusyGuarantee = 2 * kBusyInterval;

// A request nothing of which (response, BUSY, stream) has come back for kRetry goes again: a
// device at work would have said BUSY by then, so the request or its answer was lost. A short
// silence setting makes it shorter (RetryAfter), never below kShortestRetry.
inline constexpr Millis kRetry = kBusyGuarantee;
inline constexpr Millis kShortestRetry = 20;
// HELLO goes again sooner: no device works on it, and the first one may have gone into the
// garbage a port holds when it opens.
inline constexpr Millis kHelloRetry = 250;

// The longest the device may stay silent before a call gives up (LINK_RT_TIMEOUT_MS may set
// another): several BUSY guarantees and retries, so that a frame or two lost to noise do not
// end a call.
inline constexpr Millis kDefaultSilence = 3000;
static_assert(kDefaultSilence >= 4 * kBusyGuarantee);

// The retry for a silence setting: a quarter of it, within kShortestRetry and kRetry, so that a
// request goes a few times before its call gives up.
constexpr Millis RetryAfter(Millis silence) {
    return std::clamp(silence / 4, kShortestRetry, kRetry);
}

// However busy the device says it is, a request waits no longer than this, and a stream does
// not stand still for longer.
inline constexpr Millis kLongestBusy = 120'000;

// The last frames of a call (the final ACK, an ABORT) are given this long (plus their line
// time) to leave the port; the call is over either way.
inline constexpr Millis kLastWordTime = 250;

// The device drops a stream nothing of which has arrived for this long (plus the line time of
// what may be on its way).
inline constexpr Millis kStreamIdle = 10'000;

}  // namespace proto
