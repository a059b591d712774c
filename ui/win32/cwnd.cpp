// The control wrappers on Win32: each call is the system's message to the control it stands
// for; the control keeps every state, the wrapper none.
#include "ui/cwnd.h"

#include "ui/win32/text.h"
#include "ui/win32/win32_api.h"

namespace {

LRESULT Send(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return SendMessageW(window, message, wparam, lparam);
}

// The result points into the caller's string, so that string must outlive the message. A temporary
// from Widen inside the Send call is enough: it lives until the whole expression ends, after
// SendMessageW has returned.
LPARAM TextParam(const std::wstring& text) { return reinterpret_cast<LPARAM>(text.c_str()); }

// Asks the system for the class name and compares it without regard to case. A longer name is cut
// to 15 characters and still cannot match; if the call fails, the name stays empty and the answer
// is false.
bool IsComboBox(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return lstrcmpiW(name, L"ComboBox") == 0;
}

// An item's text by the control's length and text messages (LB_ or CB_), or the error answer.
int ItemText(HWND control, UINT length_message, UINT text_message, int index, std::string& text) {
    const auto length = Send(control, length_message, static_cast<WPARAM>(index));
    // LB_ERR and CB_ERR are negative, so a bad index goes back to the caller with text left
    // untouched.
    if (length < 0) return static_cast<int>(length);
    // One more than the length, because the control also writes a terminating zero: a 5-unit item
    // needs 6.
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = Send(control, text_message, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(wide.data()));
    if (copied < 0) return static_cast<int>(copied);
    wide.resize(static_cast<std::size_t>(copied));
    text = ui::win32::Narrow(wide);
    // The size is in UTF-8 bytes, not the control's UTF-16 units: an item "é" is 1 unit there and
    // returns 2 here.
    return static_cast<int>(text.size());
}

}  // namespace

// ---- CWnd

HWND CWnd::Detach() {
    // The window itself lives on: the caller gets the handle and the wrapper is left with null.
    HWND window = m_hWnd;
    m_hWnd = nullptr;
    return window;
}

// The result tells the earlier state, not success: TRUE when the window was disabled before the
// call.
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable) ? TRUE : FALSE; }

BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd) ? TRUE : FALSE; }

// TRUE when the window was visible before the call, whatever the command does.
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command) ? TRUE : FALSE; }

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd) ? TRUE : FALSE; }

void CWnd::SetWindowText(const std::string& text) {
    if (IsComboBox(m_hWnd)) {
        // A drop-down list shows only its items: the text selects the item that matches.
        const std::wstring wide = ui::win32::Widen(text);
        // Starting at -1 searches from the first item, for the whole text and ignoring case.
        // Without a match the answer is CB_ERR (-1), which CB_SETCURSEL then takes as "clear the
        // selection".
        const auto found = Send(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), TextParam(wide));
        Send(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(found));
        return;
    }
    SetWindowTextW(m_hWnd, ui::win32::Widen(text).c_str());
}

void CWnd::GetWindowText(std::string& text) const { text = GetWindowText(); }

std::string CWnd::GetWindowText() const {
    std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
    // The returned count leaves out the terminator, so this resize trims the spare unit and
    // anything the reported length overestimated. An empty title gives 0 and an empty string.
    wide.resize(static_cast<std::size_t>(GetWindowTextW(m_hWnd, wide.data(), static_cast<int>(wide.size()))));
    return ui::win32::Narrow(wide);
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

void CWnd::SetFocus() { ::SetFocus(m_hWnd); }

// ---- CListBox

int CListBox::GetCount() const { return static_cast<int>(Send(m_hWnd, LB_GETCOUNT)); }

int CListBox::GetCurSel() const { return static_cast<int>(Send(m_hWnd, LB_GETCURSEL)); }

int CListBox::SetCurSel(int index) {
    // Index -1 clears the selection, and LB_ERR is then the normal answer rather than a failure.
    return static_cast<int>(Send(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(index)));
}

int CListBox::GetText(int index, std::string& text) const {
    return ItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, text);
}

int CListBox::GetTextLen(int index) const {
    std::string text;
    // Fetches the whole text so that the length agrees with what GetText returns, in UTF-8 bytes.
    return GetText(index, text);
}

int CListBox::AddString(const std::string& text) {
    return static_cast<int>(Send(m_hWnd, LB_ADDSTRING, 0, TextParam(ui::win32::Widen(text))));
}

int CListBox::InsertString(int index, const std::string& text) {
    // Index -1 appends. Unlike LB_ADDSTRING, this message does not sort, even in a list with
    // LBS_SORT.
    return static_cast<int>(Send(m_hWnd, LB_INSERTSTRING, static_cast<WPARAM>(index),
                                 TextParam(ui::win32::Widen(text))));
}

int CListBox::DeleteString(int index) {
    // Returns how many items remain, or LB_ERR. Items after the deleted one move down by one, so
    // indexes held by a caller go stale.
    return static_cast<int>(Send(m_hWnd, LB_DELETESTRING, static_cast<WPARAM>(index)));
}

void CListBox::ResetContent() { Send(m_hWnd, LB_RESETCONTENT); }

int CListBox::GetSelCount() const { return static_cast<int>(Send(m_hWnd, LB_GETSELCOUNT)); }

int CListBox::GetSelItems(int max_items, int* items) const {
    // The caller's array must have room for max_items ints; the control fills it with selected
    // indexes and returns how many it wrote. A single-selection list answers LB_ERR.
    return static_cast<int>(Send(m_hWnd, LB_GETSELITEMS, static_cast<WPARAM>(max_items),
                                 reinterpret_cast<LPARAM>(items)));
}

int CListBox::SetSel(int index, BOOL select) {
    // Here the flag travels in wparam and the index in lparam, the reverse of the neighbouring
    // messages. Index -1 applies the flag to all items of a multiple-selection list.
    return static_cast<int>(Send(m_hWnd, LB_SETSEL, static_cast<WPARAM>(select), index));
}

int CListBox::GetSel(int index) const {
    return static_cast<int>(Send(m_hWnd, LB_GETSEL, static_cast<WPARAM>(index)));
}

// ---- CComboBox

int CComboBox::GetCount() const { return static_cast<int>(Send(m_hWnd, CB_GETCOUNT)); }

int CComboBox::GetCurSel() const { return static_cast<int>(Send(m_hWnd, CB_GETCURSEL)); }

int CComboBox::SetCurSel(int index) {
    return static_cast<int>(Send(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index)));
}

int CComboBox::GetLBText(int index, std::string& text) const {
    return ItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}

int CComboBox::AddString(const std::string& text) {
    return static_cast<int>(Send(m_hWnd, CB_ADDSTRING, 0, TextParam(ui::win32::Widen(text))));
}

int CComboBox::InsertString(int index, const std::string& text) {
    return static_cast<int>(Send(m_hWnd, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                 TextParam(ui::win32::Widen(text))));
}

void CComboBox::ResetContent() { Send(m_hWnd, CB_RESETCONTENT); }

// ---- CProgressCtrl

namespace {

void SetMarqueeStyle(HWND bar, bool on) {
    const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
    // The constant is widened before it is inverted, so that clearing the marquee bit keeps all
    // other style bits.
    SetWindowLongPtrW(bar, GWL_STYLE, on ? (style | PBS_MARQUEE) : (style & ~LONG_PTR{PBS_MARQUEE}));
}

}  // namespace

void CProgressCtrl::SetRange32(int lower, int upper) {
    // A range only has meaning for an ordinary bar, so marquee mode ends first: the animation is
    // stopped while the style is still set, then the style goes.
    if (IsMarquee()) {
        Send(m_hWnd, PBM_SETMARQUEE, FALSE);
        SetMarqueeStyle(m_hWnd, false);
    }
    Send(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

int CProgressCtrl::SetPos(int position) {
    // Returns the position the bar had before.
    return static_cast<int>(Send(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position)));
}

int CProgressCtrl::GetPos() const { return static_cast<int>(Send(m_hWnd, PBM_GETPOS)); }

BOOL CProgressCtrl::SetMarquee(BOOL on, int interval_ms) {
    // When turning on, the style has to be there before PBM_SETMARQUEE, which animates only a bar
    // that has it.
    SetMarqueeStyle(m_hWnd, on != FALSE);
    Send(m_hWnd, PBM_SETMARQUEE, static_cast<WPARAM>(on), interval_ms);
    return TRUE;
}

BOOL CProgressCtrl::IsMarquee() const {
    // The mode is read back from the window's style, so there is no separate flag to keep in step.
    return (GetWindowLongPtrW(m_hWnd, GWL_STYLE) & PBS_MARQUEE) ? TRUE : FALSE;
}
