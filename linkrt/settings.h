// Settings the library reads from the environment at each call.
#pragma once

#include <chrono>

namespace linkrt {

inline constexpr int kDefaultTimeoutMs = 3000;

// LINK_RT_TIMEOUT_MS: the longest silence a call waits through (1 to 600000; default 3000).
std::chrono::milliseconds SilenceTimeout();

}  // namespace linkrt
