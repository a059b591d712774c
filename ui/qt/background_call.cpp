#include "ui/background_call.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <thread>

namespace ui {

struct BackgroundCall::State {
    QObject inbox;  // lives on the GUI thread: what the worker posts runs there
    QEventLoop* loop = nullptr;
    std::atomic<bool> done{false};
};

BackgroundCall::BackgroundCall() : m_state(std::make_unique<State>()) {}

BackgroundCall::~BackgroundCall() = default;

void BackgroundCall::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(&m_state->inbox, std::move(fn), Qt::QueuedConnection);
}

int BackgroundCall::Run(const std::function<int()>& work, Clock::time_point input_from,
                        const std::function<void()>& at_input_from) {
    State& state = *m_state;
    const bool input_now = at_input_from && Clock::now() >= input_from;
    if (input_now) at_input_from();
    // What came while no work ran (the operator's click between two calls) is handled before
    // this work starts.
    QCoreApplication::processEvents(input_now ? QEventLoop::AllEvents
                                              : QEventLoop::ExcludeUserInputEvents);

    state.done = false;
    int result = 0;
    std::thread worker([&] {
        result = work();
        state.done = true;
        Post([&state] {
            if (state.loop) state.loop->quit();
        });
    });

    const auto wait = [&state](QEventLoop::ProcessEventsFlags flags, int timeout_ms) {
        QEventLoop loop;
        state.loop = &loop;
        if (timeout_ms >= 0) QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
        if (!state.done) loop.exec(flags);
        state.loop = nullptr;
    };
    if (input_now) {
        wait(QEventLoop::AllEvents, -1);
    } else if (at_input_from) {
        // First without the operator's input, up to input_from; then with it.
        const auto quiet = std::chrono::ceil<std::chrono::milliseconds>(input_from - Clock::now());
        if (quiet.count() > 0)
            wait(QEventLoop::ExcludeUserInputEvents, static_cast<int>(quiet.count()));
        if (!state.done) {
            at_input_from();
            wait(QEventLoop::AllEvents, -1);
        }
    } else {
        wait(QEventLoop::ExcludeUserInputEvents, -1);
    }
    worker.join();
    // What was posted meanwhile (the worker's last reports too) is handled before the caller
    // goes on.
    QCoreApplication::sendPostedEvents();
    return result;
}

int BackgroundCall::Run(const std::function<int()>& work) { return Run(work, {}, {}); }

int RunInBackground(const std::function<int()>& work) { return BackgroundCall().Run(work); }

}  // namespace ui
