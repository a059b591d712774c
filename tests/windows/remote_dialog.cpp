/*
 * Drives a dialog that belongs to another process, using only window messages and window searches.
 * FindMain() comes first: it stores the main window that the clicks, selections and message box
 * search work on. Searches go through FindTopLevel(), which looks at the visible dialogs of that
 * one process, and waiting goes through WaitFor(), which also watches for the process to end.
 * Texts are read as UTF-16 and returned as UTF-8.
 */
#include "tests/windows/remote_dialog.h"

#include <algorithm>

namespace wine_test {
namespace {

// The first conversion only measures and the second fills the string. Empty text returns early
// because WideCharToMultiByte fails on a length of 0.
std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

// #32770 is the system's class for dialogs, and message boxes have it too.
bool IsDialogClass(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return lstrcmpW(name, L"#32770") == 0;
}

struct Search {
    DWORD process_id;
    std::function<bool(HWND)> wanted;
    HWND found = nullptr;
};

// Returning FALSE ends the enumeration, so the first match is kept.
BOOL CALLBACK Visit(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.process_id && IsWindowVisible(window) && IsDialogClass(window) &&
        search.wanted(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// EnumWindows calls Visit before it returns, so the Search can live on this stack. Its result is
// not used, since it is FALSE after a match as well; found stays null when nothing fits.
HWND FindTopLevel(DWORD process_id, std::function<bool(HWND)> wanted) {
    Search search{process_id, std::move(wanted)};
    EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

// The condition is tried before the clock, so a deadline of 0 still gets one look. Waits last at
// most 50 ms: with 120 ms to go they are about 50, 50 and 20. Once the process has ended, one last
// look decides.
bool RemoteDialog::WaitFor(const std::function<bool()>& condition, DWORD deadline_ms) const {
    const ULONGLONG until = GetTickCount64() + deadline_ms;
    for (;;) {
        if (condition()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= until) return false;
        // The process's end wakes the wait at once; otherwise the condition is looked at again.
        if (WaitForSingleObject(m_process, static_cast<DWORD>(std::min<ULONGLONG>(until - now, 50))) ==
            WAIT_OBJECT_0)
            return condition();
    }
}

// Each try overwrites m_dialog, so it is null after a timeout. The caption only has to begin with
// the prefix.
bool RemoteDialog::FindMain(const std::wstring& caption_prefix) {
    return WaitFor([&] {
        m_dialog = FindTopLevel(m_id, [&](HWND window) {
            wchar_t caption[128] = {};
            SendMessageW(window, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(caption));
            return std::wstring(caption).rfind(caption_prefix, 0) == 0;
        });
        return m_dialog != nullptr;
    });
}

// Sends WM_GETTEXT itself because GetWindowText cannot read a control in another process. The
// extra character holds the terminator, and the resize to the copied length drops it again.
std::string RemoteDialog::TextOf(HWND window) {
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return Utf8(text);
}

// A failed LB_GETCOUNT gives -1, so the loop does not run and the list comes back empty.
std::vector<std::string> RemoteDialog::Items(int list_id) const {
    HWND list = Control(list_id);
    std::vector<std::string> items;
    const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendMessageW(list, LB_GETTEXTLEN, i, 0);
        std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
        const auto copied = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
        items.push_back(Utf8(text));
    }
    return items;
}

bool RemoteDialog::Click(int id) const {
    if (!Enabled(id)) return false;
    // Posted, not sent: the handler may put up a message box, which waits for this side.
    return PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(Control(id))) != FALSE;
}

// Takes the first item equal to the text, and gives false if there is none. A list box sends no
// LBN_SELCHANGE for a selection made by message, so it is posted here, after the selection is in
// place.
bool RemoteDialog::Select(int list_id, const std::string& text, bool multiple) const {
    const std::vector<std::string> items = Items(list_id);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] != text) continue;
        HWND list = Control(list_id);
        if (multiple) {
            SendMessageW(list, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        } else {
            SendMessageW(list, LB_SETCURSEL, i, 0);
        }
        return PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(list_id, LBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(list)) != FALSE;
    }
    return false;
}

// A message box is told from other dialogs by its owner, the main dialog, so FindMain() must have
// succeeded before.
HWND RemoteDialog::MessageBoxShown() const {
    return FindTopLevel(m_id, [this](HWND window) {
        return window != m_dialog && GetWindow(window, GW_OWNER) == m_dialog;
    });
}

// Takes the longest Static text, since a box's icon is a Static as well, with little or no text.
// Buttons are passed over by their class.
std::string RemoteDialog::MessageOf(HWND box) {
    std::string message;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        const std::string text = TextOf(child);
        if (lstrcmpiW(name, L"Static") == 0 && text.size() > message.size()) message = text;
    }
    return message;
}

}  // namespace wine_test
