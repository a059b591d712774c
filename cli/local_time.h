// The device keeps local time without a zone (pdclink_time); the command line shows and takes
// it as ISO text, and sync gives copied files the device's modification time.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "link_rt/pdclink.h"

namespace cli {

// "2026-12-16T08:14:03".
std::string IsoText(const pdclink_time& when);

// "2026-12-16T08:14:03" (or with a space for the T): a date and time the device's clock holds
// (pdclink_valid_time), else nothing.
std::optional<pdclink_time> ParseIso(std::string_view text);

// The PC's clock now, as local time.
pdclink_time LocalNow();

// The moment a local date and time names on this PC, else nothing.
std::optional<std::time_t> ToTimeT(const pdclink_time& local);

}  // namespace cli
