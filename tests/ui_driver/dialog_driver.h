// The dialog driver: what a test does to a dialog and reads from it, the same on every
// backend, so that the panel tests are one set of sources. A test names windows by HWND and
// controls by id; it never sees the toolkit beneath.
//
// What a backend's driver (qt_driver.cpp, win32_driver.cpp) must do:
//   - act as the operator does, through the real controls, so that the routing table, the data
//     exchange and the toolkit's own handling all take part: a click on a disabled control does
//     nothing; a click on a list item selects it (single selection) or toggles it (multiple);
//   - read what the controls hold now (texts, items, selection, enabled and visible states);
//   - tell of windows as they show, from the toolkit's own events, never by polling a clock;
//   - run a function on the GUI thread from another thread, in the order of posting;
//   - record the real message boxes AfxMessageBox shows (text, caption, icon) and close each
//     with the answer the test gave, from the event of its showing.
// Every function runs on the GUI thread unless it says otherwise.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/win_types.h"

class CDialog;

namespace driver {

// Starts the toolkit for the test program, once, before any window (headless where there is
// no display). Later calls do nothing.
void StartToolkit();

// ---- controls
// The control with this id in window (a dialog's own items, not those of windows it owns);
// nullptr when there is none.
HWND Item(HWND window, int id);
HWND Item(const CDialog& dialog, int id);

// The operator's click on a button, radio button or check box.
void Click(HWND control);
void Click(const CDialog& dialog, int id);
// The operator's click on a list box's item, scrolled into view first.
void ClickListItem(HWND list, int row);
void ClickListItem(const CDialog& dialog, int list_id, int row);
// The operator picks the item of a drop-down list.
void SelectComboItem(HWND combo, int index);
// The operator types text into an edit control, replacing what it held.
void TypeText(HWND edit, const std::string& text);

enum class Key { Escape, Return, F1 };
// The operator presses key with window (or the control in it that has the focus) active.
void PressKey(HWND window, Key key);
// The operator clicks the window's close box.
void ClickCloseBox(HWND window);

std::string Text(HWND control);
std::string Text(const CDialog& dialog, int id);
// A list box's or a drop-down list's items, top first.
std::vector<std::string> ItemTexts(HWND control);
std::vector<std::string> ItemTexts(const CDialog& dialog, int id);
// The rows selected in a list box (top first), or the one selected in a drop-down list.
std::vector<int> Selection(HWND control);
bool IsEnabled(HWND control);
bool IsVisible(HWND control);
// A progress bar that runs as a busy bar (its position is unknown).
bool IsBusyBar(HWND control);

// ---- windows
// The captions of the program's top-level windows that show, except the one given (nullptr:
// all of them).
std::vector<std::string> ShownWindowCaptions(HWND except);
// A top-level window that shows and has an item with this id; nullptr when none does.
HWND ShownWindowWithItem(int item_id);

// Notes each top-level window with an item item_id that shows while it lives; made on the GUI
// thread. on_show, when given, runs on the GUI thread once the window has shown.
class WindowShows {
public:
    explicit WindowShows(int item_id, std::function<void(HWND window)> on_show = {});
    ~WindowShows();
    WindowShows(const WindowShows&) = delete;
    WindowShows& operator=(const WindowShows&) = delete;

    // Any thread: waits until such a window has shown since the last Wait returned true; false
    // when none did within timeout (which only bounds a test gone wrong).
    bool Wait(std::chrono::milliseconds timeout);
    int Count() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// ---- the GUI thread
// Any thread: fn runs on the GUI thread when it next handles events, in the order of posting.
void PostToGuiThread(std::function<void()> fn);

// ---- message boxes
// Records the real message boxes shown while it lives, and closes each as the operator would,
// with its one button. Unlike a stand-in presenter it lets the real box appear.
class MessageBoxes {
public:
    struct Shown {
        std::string text;
        std::string caption;
        UINT icon;  // MB_ICONEXCLAMATION, ... (0: none)
    };

    MessageBoxes();
    ~MessageBoxes();
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    const std::vector<Shown>& Seen() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace driver
