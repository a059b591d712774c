// link_rt_fake: a scripted stand-in for the device-link library. It defines all eighteen
// functions of devlink/link_rt.h; tool tests link it (target link_rt_fake) in place of the
// real library.
//
// Scripting: each function has a queue of answers. A call takes the next answer of its
// function, or the function's default when the queue is empty (SetDefault). An answer holds
// the result and the out-values the function writes:
//   Req_DirDataLen   result, *length = out
//   Req_Dir          result, *count = out, the listing bytes = data (written into the buffer,
//                    never more than the length the last Req_DirDataLen reported)
//   Req_SerialNumber result, data written into the 20-byte buffer (at most 20 bytes; a
//                    20-byte text without its zero byte is allowed, to script that case)
//   TX_GetDllVersion result, data written into the 100-byte buffer (at most 100 bytes)
//   USB_GetDeviceName  the returned pointer: data, or a null pointer when data is empty
//                    (nullopt); the text stays valid until Reset
//   USB_GetDeviceVer, everything else: result
// An answer may instead run a function of the test's (Answer::Running): the call returns what
// it returns, which lets a call last, or wait for the operator's cancel (WaitForCancel).
// Defaults at the start and after Reset: TX_ClosePort, TX_GetDllVersion ("link_rt fake") 1;
// USB_GetDeviceName null; USB_GetDeviceVer 0; every other function LINK_RT_NOT_OPEN.
//
// Log: every call is recorded in order with its int arguments and its texts, copied at the
// time of the call (a null pointer records as nullopt). The buffers handed to Req_SerialNumber
// (20 bytes) and TX_GetDllVersion (100 bytes) are recorded as they were before the call, so a
// test can see whether the caller cleared them.
//
//   linkfake::Reset();
//   linkfake::Push(linkfake::Fn::Req_DirDataLen, {1, 56});
//   linkfake::Push(linkfake::Fn::Req_Dir, {1, 2, linkfake::DirEntry("DATA", "", 0x10) +
//                                              linkfake::DirEntry("TEST", "DAT", 0x20)});
//   ... drive the dialog ...
//   EXPECT_EQ(linkfake::Calls(linkfake::Fn::Req_DirDataLen)[0].texts[0], "C:\\");
//
// The default link of pdclink.h, as far as the dialog uses it: pdclink_default gives a link of
// the fake's, pdclink_set_progress keeps the callback, pdclink_cancel counts and wakes a call
// that waits for it. These are not in the log.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link_rt/link_rt_functions.h"

namespace linkfake {

#define LINK_RT_FAKE_ENUMERATOR(name) name,
enum class Fn { LINK_RT_FUNCTIONS(LINK_RT_FAKE_ENUMERATOR) };
#undef LINK_RT_FAKE_ENUMERATOR

const char* Name(Fn fn);

struct Answer {
    Answer(int result_ = 1, int out_ = 0, std::optional<std::string> data_ = std::nullopt)
        : result(result_), out(out_), data(std::move(data_)) {}

    // The call runs `run` (on the caller's thread) and returns its result.
    static Answer Running(std::function<int()> run) {
        Answer answer;
        answer.run = std::move(run);
        return answer;
    }

    int result;
    int out;                          // *length of Req_DirDataLen, *count of Req_Dir
    std::optional<std::string> data;  // listing bytes, buffer text, device name
    std::function<int()> run;
};

struct Call {
    Fn fn;
    std::vector<int> ints;                          // int arguments, in order
    std::vector<std::optional<std::string>> texts;  // text and buffer arguments, in order
};

// Forgets every answer, the log and the defaults.
void Reset();
void Push(Fn fn, Answer answer);
void SetDefault(Fn fn, Answer answer);

// The log: every call, or the calls of one function, in order.
const std::vector<Call>& Calls();
std::vector<Call> Calls(Fn fn);
int Count(Fn fn);
// The functions called, in order: a compact view of the log.
std::vector<Fn> Sequence();

// How often pdclink_cancel was called since the last Reset.
int Cancels();
// Waits, on the calling thread, for a pdclink_cancel after the call began; false after timeout.
bool WaitForCancel(std::chrono::milliseconds timeout);
// Whether a progress callback is set on the default link.
bool HasProgressCallback();

// One listing record of these fields, the size and time zero (proto::EncodeDirEntry).
std::string DirEntry(const std::string& name, const std::string& extension,
                     unsigned char attribute);

}  // namespace linkfake
