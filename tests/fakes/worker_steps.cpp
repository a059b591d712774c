/*
 * Lets a worker thread act on the GUI thread and wait for it, and finds the progress window by its
 * bar.
 */
#include "tests/fakes/worker_steps.h"

#include <condition_variable>
#include <mutex>

#include "res/resource.h"

namespace caddis_test {

bool RunOnGuiThread(std::function<void()> fn, std::chrono::milliseconds timeout) {
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool ran = false;
    };
    // Shared with the posted function, which may still run after a timeout has ended this call.
    auto done = std::make_shared<Done>();
    PostToGuiThread([done, fn = std::move(fn)] {
        // Runs without the lock, so a slow fn cannot hold up the timeout.
        fn();
        std::lock_guard lock(done->mutex);
        done->ran = true;
        done->cv.notify_all();
    });
    std::unique_lock lock(done->mutex);
    // The flag covers an fn that finished before the wait began.
    return done->cv.wait_for(lock, timeout, [&] { return done->ran; });
}

// The progress window is the window with a progress bar.
ProgressWindowShows::ProgressWindowShows(std::function<void(HWND)> on_show)
    : m_shows(IDC_PROGRESS_BAR, std::move(on_show)) {}

HWND ProgressWindow() { return driver::ShownWindowWithItem(IDC_PROGRESS_BAR); }

HWND ProgressWindowItem(int id) { return driver::Item(ProgressWindow(), id); }

void ClickProgressCancel() {
    if (HWND cancel = ProgressWindowItem(IDCANCEL)) driver::Click(cancel);
}

}  // namespace caddis_test
