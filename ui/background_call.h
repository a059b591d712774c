// Work that takes long (a device call) run off the GUI thread: the work runs on a worker thread
// while the GUI thread goes on handling events, so the windows keep painting and a window put up
// meanwhile can take the operator's input. One call at a time; the caller waits for its result
// as it would for a plain function call.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ui {

class BackgroundCall {
public:
    using Clock = std::chrono::steady_clock;

    BackgroundCall();
    ~BackgroundCall();
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;

    // Runs work on a worker thread and returns its result once it has ended. Meanwhile this
    // thread handles events, but holds the operator's input back until input_from: then
    // at_input_from runs once, on this thread (to show a window that takes the input), and
    // input flows. A time already past runs it at once. The events that came before the call
    // (a click between two calls) are handled before work starts, and those posted while it
    // ran before Run returns.
    int Run(const std::function<int()>& work, Clock::time_point input_from,
            const std::function<void()>& at_input_from);
    // The same with the operator's input held back until work has ended.
    int Run(const std::function<int()>& work);

    // Any thread, while Run is waiting: fn runs on the GUI thread, in the order of posting,
    // before Run returns.
    void Post(std::function<void()> fn);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One call of work off the GUI thread, with no window of its own: the dialog keeps painting, and
// the operator's input waits until the work has ended (a listing, a defragmentation, a pause).
int RunInBackground(const std::function<int()>& work);

}  // namespace ui
