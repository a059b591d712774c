// Settings the library reads from the environment: once at each open, so that a call never pays
// for reading them and a link keeps the settings it was opened with.
#pragma once

#include "protocol/timing.h"

#include <chrono>

namespace linkrt {

struct Settings {
    // LINK_RT_TIMEOUT_MS: the longest silence a call waits through (1 to 600000; default
    // proto::kDefaultSilence).
    std::chrono::milliseconds silence{proto::kDefaultSilence};
    // LINK_RT_DEBUG=1: the trace is on.
    bool trace = false;
    // LINK_RT_COMPRESSION=0: stream data goes uncompressed even to a device that could take it
    // compressed (a device whose processor is better spent otherwise).
    bool compression = true;
};

// The settings as the environment gives them now.
Settings ReadSettings();

}  // namespace linkrt
