// The dialog driver on Qt: input goes through QTest to the real widgets, windows are noticed
// by the application's Show events, and the GUI thread's queue is the application's.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ui_driver/dialog_driver.h"
#include "tests/ui_driver/show_count.h"
#include "tests/ui_driver/qt_widgets.h"
#include "ui/cwnd.h"
#include "ui/dialog.h"
#include "ui/qt/list_box_widget.h"

namespace driver {
namespace {

// Dynamic property that OwnItem reads a control's id from; a widget that lacks it is passed over.
constexpr char kIdProperty[] = "caddisId";

// The window's own item, not one of a window it owns.
QWidget* OwnItem(QWidget* window, int id) {
    // findChildren goes down through all levels and also returns the contents of dialogs owned by
    // this window, so child->window() sorts those out. The isValid test matters for id 0, because
    // an unset property also converts to 0.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const QVariant child_id = child->property(kIdProperty);
        if (child->window() == window && child_id.isValid() && child_id.toInt() == id) return child;
    }
    return nullptr;
}

// The event filter passes in objects of many kinds; one that is not a widget, or a widget inside a
// window, is turned down before the search through the children.
bool IsWindowWithItem(QObject* object, int id) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->isWindow() && OwnItem(widget, id) != nullptr;
}

Qt::Key QtKey(Key key) {
    switch (key) {
        case Key::Escape: return Qt::Key_Escape;
        case Key::Return: return Qt::Key_Return;
        case Key::F1: return Qt::Key_F1;
    }
    return Qt::Key_unknown;
}

}  // namespace

void StartToolkit() {
    if (QApplication::instance()) return;
    // Has to come before the QApplication is made, since that is when Qt picks its platform. The
    // last argument 0 keeps a QT_QPA_PLATFORM that the environment already sets.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "caddis-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the test program
}

HWND Item(HWND window, int id) { return window ? OwnItem(window, id) : nullptr; }

// Asks the dialog's own lookup, unlike the overload above, which searches the widgets by property.
HWND Item(const CDialog& dialog, int id) {
    CWnd* control = dialog.GetDlgItem(id);
    return control ? control->GetSafeHwnd() : nullptr;
}

void Click(HWND control) {
    // A failed ASSERT leaves only this function; the calling test runs on with the failure
    // recorded.
    ASSERT_NE(control, nullptr) << "no such control";
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

void Click(const CDialog& dialog, int id) {
    HWND control = Item(dialog, id);
    ASSERT_NE(control, nullptr) << "no control " << id;
    Click(control);
}

// The cast gives nullptr for a control that is not a list, and ClickRow reports that as a failure.
void ClickListItem(HWND list, int row) { ClickRow(qobject_cast<QListWidget*>(list), row); }

void ClickListItem(const CDialog& dialog, int list_id, int row) {
    SCOPED_TRACE("list " + std::to_string(list_id));
    ClickListItem(Item(dialog, list_id), row);
}

void SelectComboItem(HWND control, int index) {
    auto* combo = qobject_cast<QComboBox*>(control);
    ASSERT_NE(combo, nullptr) << "not a drop-down list";
    ASSERT_LT(index, combo->count());
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so it is sent by
    // hand. The index is set first, so that a handler reading the combo finds the new item.
    emit combo->activated(index);
}

void TypeText(HWND control, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(control);
    ASSERT_NE(edit, nullptr) << "not an edit control";
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    // Deleting the selection is a step of its own so that an empty text clears the field too;
    // keyClicks with no characters would leave the old contents.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void PressKey(HWND window, Key key) {
    ASSERT_NE(window, nullptr) << "no window";
    QTest::keyClick(window, QtKey(key));
}

void ClickCloseBox(HWND window) {
    ASSERT_NE(window, nullptr) << "no window";
    window->close();  // the window system's close request
}

std::string Text(HWND control) { return control ? CWnd(control).GetWindowText() : std::string(); }

std::string Text(const CDialog& dialog, int id) { return Text(Item(dialog, id)); }

// Reads through the toolkit's own list classes, so a test sees what the program would. A null
// handle or another kind of control gives an empty vector.
std::vector<std::string> ItemTexts(HWND control) {
    std::vector<std::string> texts;
    std::string text;
    if (dynamic_cast<ui::ListBoxWidget*>(control)) {
        CListBox list(control);
        for (int i = 0; i < list.GetCount(); ++i) {
            list.GetText(i, text);
            texts.push_back(text);
        }
    } else if (qobject_cast<QComboBox*>(control)) {
        CComboBox combo(control);
        for (int i = 0; i < combo.GetCount(); ++i) {
            combo.GetLBText(i, text);
            texts.push_back(text);
        }
    }
    return texts;
}

std::vector<std::string> ItemTexts(const CDialog& dialog, int id) {
    return ItemTexts(Item(dialog, id));
}

std::vector<int> Selection(HWND control) {
    if (auto* list = dynamic_cast<ui::ListBoxWidget*>(control)) return list->SelectedRows();
    // currentIndex is -1 while nothing is chosen, which gives an empty vector and not {-1}; with
    // the third item chosen the result is {2}.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->currentIndex() >= 0)
        return {combo->currentIndex()};
    return {};
}

bool IsEnabled(HWND control) { return CWnd(control).IsWindowEnabled() != FALSE; }

bool IsVisible(HWND control) { return CWnd(control).IsWindowVisible() != FALSE; }

bool IsBusyBar(HWND control) { return CProgressCtrl(control).IsMarquee() != FALSE; }

std::vector<std::string> ShownWindowCaptions(HWND except) {
    std::vector<std::string> captions;
    // topLevelWidgets also returns hidden windows, hence the visibility test. Qt promises no
    // order, so captions are best compared without relying on one.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != except) captions.push_back(Text(window));
    }
    return captions;
}

HWND ShownWindowWithItem(int item_id) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && IsWindowWithItem(window, item_id)) return window;
    return nullptr;
}

// Installed on the application object, so it sees the events of the windows on the GUI thread
// before they do. Waiting threads share only count, which has its own lock.
struct WindowShows::State : QObject {
    int item_id;
    std::function<void(HWND)> on_show;
    ShowCount count;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cheap test of the event type comes first, because the search for the item walks all
        // children. A window that is hidden and shown again counts twice.
        if (event->type() == QEvent::Show && IsWindowWithItem(watched, item_id)) {
            // Counted before on_show is even posted, so a Wait on another thread can return before
            // on_show has run.
            count.Add();
            if (on_show) {
                // Runs once the showing is done, as the operator would see it.
                QPointer<QWidget> window = static_cast<QWidget*>(watched);
                PostToGuiThread([this, window] {
                    // window turns null if the widget was destroyed between the posting and this
                    // call.
                    if (window) on_show(window);
                });
            }
        }
        // False passes the event on; true would keep the window from getting its own Show event.
        return false;
    }
};

WindowShows::WindowShows(int item_id, std::function<void(HWND)> on_show)
    : m_state(std::make_unique<State>()) {
    m_state->item_id = item_id;
    m_state->on_show = std::move(on_show);
    // Installed last, since the filter reads item_id and on_show from the first event on.
    qApp->installEventFilter(m_state.get());
}

WindowShows::~WindowShows() { qApp->removeEventFilter(m_state.get()); }

// Blocks the calling thread without handling events, so on the GUI thread it could not notice a
// new window. One successful Wait uses up all shows so far: after three shows the first returns
// true at once and the next needs a fourth.
bool WindowShows::Wait(std::chrono::milliseconds timeout) { return m_state->count.Wait(timeout); }

int WindowShows::Count() const { return m_state->count.Count(); }

void PostToGuiThread(std::function<void()> fn) {
    // A queued call is posted even from the GUI thread itself, so fn never runs inside the caller.
    // It needs qApp, so StartToolkit must have run.
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

struct MessageBoxes::State : QObject {
    std::vector<Shown> seen;

    // Only the warning icon is told apart; any other icon is recorded as 0, the same as none.
    static UINT IconStyle(QMessageBox::Icon icon) {
        return icon == QMessageBox::Warning ? MB_ICONEXCLAMATION : 0;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || event->type() != QEvent::Show) return false;
        const QByteArray text = box->text().toUtf8();
        // Recorded at the Show event, before the click is posted, so the entries stand in the
        // order in which the boxes appeared.
        seen.push_back({std::string(text.constData(), static_cast<std::size_t>(text.size())),
                        box->windowTitle().toStdString(), IconStyle(box->icon())});
        // Closed with its one button once it runs its own loop.
        QPointer<QMessageBox> shown = box;
        PostToGuiThread([shown] {
            // The buttons are read when the posted call runs, not at the Show event, and the box
            // may be gone by then.
            if (shown && !shown->buttons().isEmpty()) shown->buttons().front()->click();
        });
        return false;
    }
};

MessageBoxes::MessageBoxes() : m_state(std::make_unique<State>()) {
    qApp->installEventFilter(m_state.get());
}

MessageBoxes::~MessageBoxes() { qApp->removeEventFilter(m_state.get()); }

// Refers to the live list: a box shown later adds to it and can invalidate references to its
// elements.
const std::vector<MessageBoxes::Shown>& MessageBoxes::Seen() const { return m_state->seen; }

}  // namespace driver
