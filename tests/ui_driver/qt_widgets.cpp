/*
 * Drives Qt widgets directly for tests that need modifiers, focus, context menus or modal windows.
 * Clicks and keys go through QTest, and a wrong target is reported as a test failure. Menus and
 * modal windows hold up the code that opens them, so RightClickMenu and ModalWatcher start a 10 ms
 * timer beforehand, whose ticks come from the event loop running inside the blocked call.
 */
#include "tests/ui_driver/qt_widgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

#include "ui/dialog.h"

void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers modifiers) {
    ASSERT_NE(list, nullptr) << "not a list";
    ASSERT_NE(list->item(row), nullptr) << "the list has no row " << row;
    QCoreApplication::processEvents();  // lets the list lay its items out
    // Scrolling comes before the rectangle is read, because visualItemRect is relative to the
    // viewport and moves with it. The click goes to the viewport for the same reason.
    list->scrollToItem(list->item(row));
    const QRect place = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, place.center());
}

void ClickListItem(const CDialog& dialog, int list_id, int row, Qt::KeyboardModifiers modifiers) {
    SCOPED_TRACE("list " + std::to_string(list_id));
    ClickRow(qobject_cast<QListWidget*>(Control(dialog, list_id)), row, modifiers);
}

void PressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (!target) target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClick(target, key, modifiers);
}

bool ActivateWindow(const CDialog& dialog) {
    QWidget* window = dialog.GetSafeHwnd();
    if (!window) return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 5000);
}

std::vector<std::string> RightClickMenu(const CDialog& dialog, QPoint where,
                                        const std::string& choose) {
    std::vector<std::string> texts;
    // The timer fills texts while sendEvent is still inside the menu's own loop. If no menu opens,
    // sendEvent returns and texts stays empty.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        // Stopped first, so that later ticks cannot list the same menu again.
        poll.stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            if (!choose.empty() && action->text().toStdString() == choose) chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    poll.start();
    QWidget* window = dialog.GetSafeHwnd();
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, window->mapToGlobal(where));
    QApplication::sendEvent(window, &event);
    return texts;
}

QPoint DialogBackground(const CDialog& dialog) {
    QWidget* window = dialog.GetSafeHwnd();
    // Scans from the bottom row up, testing every third column: a width of 10 gives x = 0, 3, 6
    // and 9. When controls cover all tested points the result is (-1, -1).
    for (int y = window->height() - 1; y >= 0; --y) {
        for (int x = 0; x < window->width(); x += 3) {
            if (!window->childAt(QPoint(x, y))) return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

struct ModalWatcher::State {
    std::function<void(QWidget*)> inspect;
    int deadline_ms;
    QTimer timer;
    std::vector<QPointer<QWidget>> seen;
    // A QPointer clears itself when its window is destroyed, so a new window at the same address
    // is not taken for the old one.
    QPointer<QWidget> current;
    QElapsedTimer open_for;
};

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> inspect, int deadline_ms)
    : m_state(std::make_unique<State>()) {
    m_state->inspect = std::move(inspect);
    m_state->deadline_ms = deadline_ms;
    m_state->timer.setInterval(10);
    // The timer belongs to State, so its ticks end when State is destroyed and the raw pointer
    // does not outlive it.
    State* state = m_state.get();
    QObject::connect(&state->timer, &QTimer::timeout, [state] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (modal != state->current) {
            // Set before inspect runs: if inspect handles events, a nested tick finds the window
            // already known and does not inspect it twice.
            state->current = modal;
            state->open_for.start();
            state->seen.push_back(modal);
            if (state->inspect) state->inspect(modal);
            if (dialog)
                dialog->reject();
            else
                modal->close();
        } else if (state->open_for.elapsed() > state->deadline_ms) {
            ADD_FAILURE() << "a modal window would not close";
            if (dialog)
                dialog->done(-1);
            else
                modal->hide();
        }
    });
    m_state->timer.start();
}

// Defined here because the header only declares State, and unique_ptr needs the whole type to
// delete it.
ModalWatcher::~ModalWatcher() = default;

int ModalWatcher::Seen() const { return static_cast<int>(m_state->seen.size()); }
