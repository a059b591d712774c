// What the tests of the Qt backend itself (tests/ui, tests/app, tests/e2e) do to its widgets
// beyond the dialog driver (dialog_driver.h): key presses with modifiers, the focus, the
// system-menu stand-in, and watching modal windows. Through the real widgets, so that the
// routing table, the data exchange and the toolkit's keyboard handling all take part.
//
//   TestApplication();                 // once per test program, before any widget
//   CWinApp app("caddis");             // LoadIcon, AfxGetApp(); or a CCaddisApp
//   CCaddisDlg dlg; dlg.Create();      // window built, OnInitDialog run, shown; no modal loop
//   Click(dlg, IDC_OPEN_PORT);         // a mouse click: a disabled control ignores it
//   ClickListItem(dlg, IDC_PDC_FILES, 2);
//   PressKey(Control(dlg, IDC_FILE_PATH), Qt::Key_Return);
//   EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
//
// Modal windows (message boxes the real presenter shows, the About box, a DoModal run) block
// the caller; ModalWatcher looks at each one that opens and closes it, within a deadline.
#pragma once

#include <QListWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui_driver/dialog_driver.h"

class CDialog;

// The test program's QApplication (created on first use; offscreen unless a display is set).
inline void TestApplication() { driver::StartToolkit(); }

using driver::Click;

inline QWidget* Control(const CDialog& dialog, int id) { return driver::Item(dialog, id); }
// A click on the list's row, scrolled into view first, with the keys held.
void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void ClickListItem(const CDialog& dialog, int list_id, int row,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A key press and release sent to the widget (the focus widget when target is nullptr).
void PressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Gives the window the focus state a user's window has, and waits until it has it.
bool ActivateWindow(const CDialog& dialog);

// Right-clicks the dialog at where (dialog coordinates) and returns the texts of the menu that
// opens ("-" for a separator; nothing when no menu opens), then chooses the item whose text is
// choose, or closes the menu when choose is empty or not there.
std::vector<std::string> RightClickMenu(const CDialog& dialog, QPoint where,
                                        const std::string& choose = {});
// A point of the dialog's own background, clear of every control.
QPoint DialogBackground(const CDialog& dialog);

class ModalWatcher {
public:
    // inspect sees each modal window that opens while the watcher lives; the watcher then
    // closes it as Esc would. A window still open after deadline_ms is forced shut and the
    // test fails.
    explicit ModalWatcher(std::function<void(QWidget* modal)> inspect = {}, int deadline_ms = 5000);
    ~ModalWatcher();
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;

    int Seen() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
