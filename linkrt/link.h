// A link handle of pdclink.h: its session, the guard that keeps it to one call at a time, and
// what it hands out. Both C interfaces run their calls through RunCall.
#pragma once

#include "link_rt/pdclink.h"
#include "linkrt/session.h"
#include "linkrt/trace.h"

#include <atomic>
#include <exception>
#include <new>
#include <string>

struct pdclink {
    linkrt::Session session;
    std::atomic<bool> in_call{false};
    proto::InfoResponse info;  // the texts pdclink_info hands out
};

namespace linkrt {

// The trace's line for a call that returned code; nothing when the trace is off (or when no
// memory is left for the line).
inline void TraceCall(const char* name, const std::string& args, int code) noexcept {
    if (!TraceEnabled()) return;
    try {
        Trace(std::string(name) + "(" + args + ") = " + std::to_string(code));
    } catch (...) {
    }
}

// Runs call on link's session: at once PDCLINK_BUSY when the link is in another call; an
// exception becomes PDCLINK_INTERNAL_FAIL (nothing is thrown across the C interfaces, and no
// fault of the library's passes for the device's or a PC file's); a failure always leaves a
// text; the trace shows name(args) = code.
template <class Call>
int RunCall(pdclink* link, const char* name, const std::string& args, Call&& call) {
    if (!link) return PDCLINK_NOT_OPEN;
    if (link->in_call.exchange(true, std::memory_order_acquire)) return PDCLINK_BUSY;
    Session& session = link->session;
    int code;
    try {
        session.BeginCall();
        code = call(session);
        if (code != PDCLINK_OK && session.Why().empty()) session.Fail(code, "failed");
    } catch (...) {
        code = session.FailInside(std::current_exception());
    }
    TraceCall(name, args, code);
    link->in_call.store(false, std::memory_order_release);
    return code;
}

// The link link_rt.h's functions use.
pdclink& DefaultLink();

// The settings a link opens with: the environment's, and the trace switched as they say.
Settings SettingsForOpen();

// A text argument for the trace: quoted, or null.
std::string Quoted(const char* text);

}  // namespace linkrt
