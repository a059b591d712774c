#include "trace.h"

#include "settings.h"

#include <cstdio>

namespace {

void ToStderr(const char* line) { std::fprintf(stderr, "link_rt: %s\n", line); }

void (*g_handler)(const char*) = ToStderr;

}  // namespace

void LINK_RT_SetTraceHandler(void (*handler)(const char* line)) {
    g_handler = handler ? handler : ToStderr;
}

namespace linkrt {

bool TraceEnabled() { return CurrentSettings().trace; }

void Trace(const std::string& line) {
    if (TraceEnabled()) g_handler(line.c_str());
}

}  // namespace linkrt
