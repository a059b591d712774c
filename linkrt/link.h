// A link handle of pdclink.h: its session, the guard that keeps it to one call at a time, and
// what it hands out. Both C interfaces run their calls through RunCall.
#pragma once

#include "link_rt/pdclink.h"
#include "linkrt/session.h"
#include "linkrt/trace.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <string>

struct pdclink {
    linkrt::Session session;
    std::atomic<bool> in_call{false};
    proto::InfoResponse info;  // the texts pdclink_info hands out
    std::string why;           // why the last call failed, as pdclink_error hands it out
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

// A call that failed inside the library, with the exception that ended it: the link's text
// says "out of memory" or "internal error: " and what the exception says. Throws nothing, even
// when there is no memory left for the text.
inline int FailInside(pdclink& link, std::exception_ptr error) noexcept {
    const char* what = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "an exception of no known type";
    }
    try {
        link.why = link.session
                       .Fail(PDCLINK_INTERNAL_FAIL,
                             what ? std::string("internal error: ") + what : "out of memory")
                       .why;
    } catch (...) {
        // No memory even for the text: the short one fits the string's own room.
        link.why.clear();
        if (link.why.capacity() >= std::strlen("out of memory")) link.why = "out of memory";
    }
    return PDCLINK_INTERNAL_FAIL;
}

// Runs call on link's session, and turns its Result into the code of the C interfaces: at
// once PDCLINK_BUSY when the link is in another call; an exception becomes
// PDCLINK_INTERNAL_FAIL (nothing is thrown across the C interfaces, and no fault of the
// library's passes for the device's or a PC file's); a failure always leaves a text; the trace
// shows name(args) = code.
template <class Call>
int RunCall(pdclink* link, const char* name, const std::string& args, Call&& call) {
    if (!link) return PDCLINK_NOT_OPEN;
    if (link->in_call.exchange(true, std::memory_order_acquire)) return PDCLINK_BUSY;
    Session& session = link->session;
    int code;
    try {
        session.BeginCall();
        link->why.clear();
        Result<> result = call(session);
        code = result ? PDCLINK_OK : result.Error().code;
        if (!result)
            link->why = result.Error().why.empty() ? session.Fail(code, "failed").why
                                                   : std::move(result).Error().why;
    } catch (...) {
        code = FailInside(*link, std::current_exception());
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
