/*
 * Holds the trace switch and the handler as atomics, so threads may change them while others
 * trace.
 */
#include "linkrt/trace.h"

#include <atomic>
#include <cstdio>

namespace {

void ToStderr(const char* line) { std::fprintf(stderr, "link_rt: %s\n", line); }

std::atomic<void (*)(const char*)> g_handler{ToStderr};
std::atomic<bool> g_enabled{false};

}  // namespace

void LINK_RT_SetTraceHandler(void (*handler)(const char* line)) {
    g_handler = handler ? handler : ToStderr;
}

namespace linkrt {

void SetTraceEnabled(bool on) { g_enabled = on; }

bool TraceEnabled() { return g_enabled; }

void Trace(const std::string& line) {
    // A line already under way may still reach a handler just replaced.
    if (TraceEnabled()) g_handler.load()(line.c_str());
}

}  // namespace linkrt
