#include "tests/fakes/worker_steps.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QWidget>

#include <condition_variable>
#include <mutex>

#include "res/resource.h"

namespace caddis_test {
namespace {

// An item of window itself, not of a window it owns.
QWidget* ItemOf(QWidget* window, int id) {
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->window() == window && child->property("caddisId").toInt() == id) return child;
    return nullptr;
}

bool IsProgressWindow(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->isWindow() && ItemOf(widget, IDC_PROGRESS_BAR) != nullptr;
}

}  // namespace

void PostToGuiThread(std::function<void()> fn) {
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

bool RunOnGuiThread(std::function<void()> fn, std::chrono::milliseconds timeout) {
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool ran = false;
    };
    auto done = std::make_shared<Done>();
    PostToGuiThread([done, fn = std::move(fn)] {
        fn();
        std::lock_guard lock(done->mutex);
        done->ran = true;
        done->cv.notify_all();
    });
    std::unique_lock lock(done->mutex);
    return done->cv.wait_for(lock, timeout, [&] { return done->ran; });
}

struct ProgressWindowShows::State : QObject {
    mutable std::mutex mutex;
    std::condition_variable cv;
    int shown = 0, waited = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && IsProgressWindow(watched)) {
            std::lock_guard lock(mutex);
            ++shown;
            cv.notify_all();
        }
        return false;
    }
};

ProgressWindowShows::ProgressWindowShows() : m_state(std::make_unique<State>()) {
    qApp->installEventFilter(m_state.get());
}

ProgressWindowShows::~ProgressWindowShows() { qApp->removeEventFilter(m_state.get()); }

bool ProgressWindowShows::Wait(std::chrono::milliseconds timeout) {
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    if (!state.cv.wait_for(lock, timeout, [&] { return state.shown > state.waited; })) return false;
    state.waited = state.shown;
    return true;
}

int ProgressWindowShows::Count() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->shown;
}

QWidget* ProgressWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && IsProgressWindow(window)) return window;
    return nullptr;
}

QWidget* ProgressWindowItem(int id) {
    QWidget* window = ProgressWindow();
    return window ? ItemOf(window, id) : nullptr;
}

void ClickProgressCancel() {
    if (auto* cancel = qobject_cast<QPushButton*>(ProgressWindowItem(IDCANCEL))) cancel->click();
}

}  // namespace caddis_test
