// Watches the progress window from inside the dialog's call: a timer of the GUI thread looks at
// the window a few times a second while a handler waits for its device call, records what it
// shows, and does the operator's part when asked (Cancel, Esc or the close box).
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "res/resource.h"
#include "ui/qt/control_text.h"
#include "ui/platform.h"

namespace caddis_test {

using Clock = std::chrono::steady_clock;

// What the window showed at one look.
struct ProgressLook {
    Clock::time_point at;
    std::string caption, step, bytes, rate;
    bool busy = false;
    bool cancel_offered = false;   // the Cancel button shows
    std::uint64_t bytes_done = 0;  // read back from the bytes text
};

enum class CancelBy { kButton, kEsc, kCloseBox };

class ProgressWatch {
public:
    ProgressWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(20);
    }

    // From the first look at which when(look) holds, the operator cancels this way (or tries to,
    // where the window offers no Cancel).
    void CancelWhen(std::function<bool(const ProgressLook&)> when, CancelBy by) {
        cancel_when_ = std::move(when);
        cancel_by_ = by;
    }

    const std::vector<ProgressLook>& Looks() const { return looks_; }
    std::optional<Clock::time_point> CancelledAt() const { return cancelled_at_; }
    // The steps shown, each once, in order.
    std::vector<std::string> Steps() const {
        std::vector<std::string> steps;
        for (const ProgressLook& look : looks_)
            if (steps.empty() || steps.back() != look.step) steps.push_back(look.step);
        return steps;
    }

    // The progress window: the application's modal window that holds the progress bar.
    static QWidget* Window() {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->isVisible() && Item(modal, IDC_PROGRESS_BAR) ? modal : nullptr;
    }

    static QWidget* Item(QWidget* window, int id) {
        for (QWidget* child : window->findChildren<QWidget*>())
            if (child->window() == window && child->property("caddisId").toInt() == id)
                return child;
        return nullptr;
    }

private:
    void Look() {
        QWidget* window = Window();
        if (!window) return;
        ProgressLook look;
        look.at = Clock::now();
        look.caption = ui::ControlText(window);
        look.step = ui::ControlText(Item(window, IDC_PROGRESS_STEP));
        look.bytes = ui::ControlText(Item(window, IDC_PROGRESS_BYTES));
        look.rate = ui::ControlText(Item(window, IDC_PROGRESS_RATE));
        const auto* bar = qobject_cast<QProgressBar*>(Item(window, IDC_PROGRESS_BAR));
        look.busy = bar && bar->maximum() == 0;
        look.cancel_offered = Item(window, IDCANCEL) && Item(window, IDCANCEL)->isVisible();
        std::string digits;
        for (char c : look.bytes.substr(0, look.bytes.find(" of "))) {
            if (c >= '0' && c <= '9') digits += c;
        }
        look.bytes_done = digits.empty() ? 0 : std::stoull(digits);
        looks_.push_back(look);
        if (!cancelled_at_ && cancel_when_ && cancel_when_(look)) Cancel(window);
    }

    void Cancel(QWidget* window) {
        cancelled_at_ = Clock::now();
        switch (cancel_by_) {
            case CancelBy::kButton:
                if (auto* button = qobject_cast<QPushButton*>(Item(window, IDCANCEL)))
                    button->click();
                break;
            case CancelBy::kEsc: {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(window, &press);
                break;
            }
            case CancelBy::kCloseBox: window->close(); break;
        }
    }

    QTimer timer_;
    std::vector<ProgressLook> looks_;
    std::function<bool(const ProgressLook&)> cancel_when_;
    CancelBy cancel_by_ = CancelBy::kButton;
    std::optional<Clock::time_point> cancelled_at_;
};

}  // namespace caddis_test

namespace caddis_test {

// When each message box appeared; the presenter in place before (the recorder) still gets them.
class MessageTimes {
public:
    MessageTimes()
        : inner_(ui::SetMessagePresenter([this](const std::string& text, UINT type, UINT help) {
              times_.push_back(Clock::now());
              return inner_(text, type, help);
          })) {}
    ~MessageTimes() { ui::SetMessagePresenter(std::move(inner_)); }
    MessageTimes(const MessageTimes&) = delete;
    MessageTimes& operator=(const MessageTimes&) = delete;

    const std::vector<Clock::time_point>& Times() const { return times_; }

private:
    ui::MessagePresenter inner_;
    std::vector<Clock::time_point> times_;
};

}  // namespace caddis_test
