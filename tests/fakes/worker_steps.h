// Steps a scripted device call takes from the worker thread it runs on, in step with the GUI
// thread: each waits for an event there (a window shown, a posted function run), never for a
// clock. The timeouts only bound a test that has gone wrong.
//
//   ProgressWindowShows shows;  // on the GUI thread, before the click
//   linkfake::Push(Fn::Req_DeleteFile, linkfake::Answer::Running([&] {
//       if (!shows.Wait()) return LINK_RT_CONNECTION_FAIL;
//       PostToGuiThread([] { ClickProgressCancel(); });  // lands as the call ends
//       return LINK_RT_OK;
//   }));
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "tests/ui_driver/dialog_driver.h"

namespace caddis_test {

inline constexpr std::chrono::seconds kStepTimeout{10};

// Any thread: fn runs on the GUI thread when it next handles events.
using driver::PostToGuiThread;
// From a worker: runs fn on the GUI thread and waits until it has run. False when the GUI
// thread did not get to it within timeout (it was not handling events); fn may still run later.
bool RunOnGuiThread(std::function<void()> fn, std::chrono::milliseconds timeout = kStepTimeout);

// Notes each progress window that shows while it lives; made on the GUI thread. on_show, when
// given, runs on the GUI thread once the window has shown.
class ProgressWindowShows {
public:
    explicit ProgressWindowShows(std::function<void(HWND window)> on_show = {});

    // Any thread: waits until a progress window has shown since the last Wait returned true.
    bool Wait(std::chrono::milliseconds timeout = kStepTimeout) { return m_shows.Wait(timeout); }
    int Count() const { return m_shows.Count(); }

private:
    driver::WindowShows m_shows;
};

// GUI thread: the progress window while one shows, and one of its items by control id.
HWND ProgressWindow();
HWND ProgressWindowItem(int id);
// GUI thread: the operator's click on the showing progress window's Cancel button.
void ClickProgressCancel();

}  // namespace caddis_test
