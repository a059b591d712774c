// Driving a dialog of another process (caddis.exe) as the operator would, through the system's
// messages to its real controls: a click is the button's BN_CLICKED command, a selection is
// the list's own message followed by the notification the list sends when the operator
// selects; texts and items are read back with WM_GETTEXT and LB_GETTEXT, which the system
// carries across processes. Waits re-check their condition until it holds, bounded by a
// deadline, and end at once when the process ends.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wine_test {

class RemoteDialog {
public:
    // process: the program's; the dialog is its visible top-level dialog whose caption starts
    // with caption_prefix.
    RemoteDialog(HANDLE process, DWORD process_id) : m_process(process), m_id(process_id) {}

    // True once condition holds; false when deadline_ms pass first or the process ends.
    bool WaitFor(const std::function<bool()>& condition, DWORD deadline_ms = 30000) const;

    bool FindMain(const std::wstring& caption_prefix);
    HWND Window() const { return m_dialog; }

    HWND Control(int id) const { return GetDlgItem(m_dialog, id); }
    bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
    std::string Text(int id) const { return TextOf(Control(id)); }
    std::vector<std::string> Items(int list_id) const;

    // The operator's click: refused (false) when the button is disabled.
    bool Click(int id) const;
    // Selects the item with this text of a single-selection list, or toggles it on in a
    // multiple-selection one, and notifies as the list does. False when there is no such item.
    bool Select(int list_id, const std::string& text, bool multiple) const;

    // A message box the dialog owns, or nullptr.
    HWND MessageBoxShown() const;
    static std::string TextOf(HWND window);
    // The longest text of the box's static controls: its message.
    static std::string MessageOf(HWND box);

private:
    HANDLE m_process;
    DWORD m_id;
    HWND m_dialog = nullptr;
};

}  // namespace wine_test
