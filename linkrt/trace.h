// The library's trace: off unless LINK_RT_DEBUG=1 at the last open of any link; one replaceable
// handler receives every line.
#pragma once

#include <string>

// Replaces where trace lines go (null restores stderr). A C++ hook for tests and embedders;
// not part of the exported C interface.
void LINK_RT_SetTraceHandler(void (*handler)(const char* line));

namespace linkrt {

void SetTraceEnabled(bool on);
bool TraceEnabled();
void Trace(const std::string& line);

}  // namespace linkrt
