// The library's trace: off unless LINK_RT_DEBUG=1 at the last TX_OpenPort; one replaceable
// handler receives every line.
#pragma once

#include <string>

// Replaces where trace lines go (null restores stderr). A C++ hook for tests and embedders;
// not part of the exported C interface.
void LINK_RT_SetTraceHandler(void (*handler)(const char* line));

namespace linkrt {

bool TraceEnabled();
void Trace(const std::string& line);

// A failure decided in one step: the trace says why, the caller gets code.
inline int Failure(int code, const std::string& why) {
    if (TraceEnabled()) Trace(why);
    return code;
}

}  // namespace linkrt
