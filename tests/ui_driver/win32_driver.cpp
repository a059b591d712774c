// The dialog driver on Win32: the system's own messages to the real controls. Buttons take
// BM_CLICK (the button's own press and release, so an auto radio button checks itself); list
// boxes and drop-down lists take the selection message and then the notification the control
// sends its dialog after a click (LB_SETSEL/LB_SETCURSEL + LBN_SELCHANGE, CB_SETCURSEL +
// CBN_SELCHANGE), which holds whatever the focus, capture and activation are under a display
// without a window manager; keys go the way a message loop takes them, through the dialog
// manager (IsDialogMessage). Windows are noticed as they show by a WH_CALLWNDPROC hook on the
// GUI thread (WM_WINDOWPOSCHANGED with SWP_SHOWWINDOW: the window is visible by then, as it is
// at Qt's Show event), and the GUI thread's queue is a message-only window of its own, which
// every modal loop (DialogBox, MessageBox, the background call's pump) dispatches in order.
#include "tests/ui_driver/dialog_driver.h"
#include "tests/ui_driver/show_count.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/cwnd.h"
#include "ui/dialog.h"
#include "ui/win_app.h"
#include "ui/win32/text.h"
#include "ui/win32/win32_api.h"

namespace driver {
namespace {

// ---- the GUI thread's queue: a message-only window; each message carries one function

constexpr wchar_t kInboxClass[] = L"CaddisDriverInbox";
constexpr UINT kRunPosted = WM_APP + 7;

struct GuiThread {
    DWORD id = 0;
    HWND inbox = nullptr;
};

GuiThread& Gui() {
    static GuiThread gui;
    return gui;
}

LRESULT CALLBACK InboxProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunPosted) {
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lparam));
        (*fn)();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// ---- what the controls are

std::wstring ClassName(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

bool IsClass(HWND window, const wchar_t* name) {
    return window && lstrcmpiW(ClassName(window).c_str(), name) == 0;
}

LONG_PTR Style(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

LRESULT Send(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return SendMessageW(window, message, wparam, lparam);
}

// What the operator can click: shown and enabled, in a window that takes input.
bool Reachable(HWND control) {
    HWND root = GetAncestor(control, GA_ROOT);
    return IsWindowVisible(control) && IsWindowEnabled(control) && IsWindowEnabled(root);
}

// The notification a control sends its dialog (WM_COMMAND with its id).
void Notify(HWND control, UINT notification) {
    Send(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), notification),
         reinterpret_cast<LPARAM>(control));
}

std::string ItemText(HWND control, UINT length_message, UINT text_message, int index) {
    const auto length = Send(control, length_message, static_cast<WPARAM>(index));
    if (length < 0) return {};
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        Send(control, text_message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.data()));
    wide.resize(copied < 0 ? 0 : static_cast<std::size_t>(copied));
    return ui::win32::Narrow(wide);
}

bool IsMultipleSelection(HWND list) { return Style(list) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }

UINT VirtualKey(Key key) {
    switch (key) {
        case Key::Escape: return VK_ESCAPE;
        case Key::Return: return VK_RETURN;
        case Key::F1: return VK_F1;
    }
    return 0;
}

// A key message as a message loop takes it: the dialog manager first, else translated and
// dispatched.
void Deliver(MSG msg) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (root && IsDialogMessageW(root, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

bool IsShownTopLevel(HWND window) {
    return IsWindowVisible(window) && !(Style(window) & WS_CHILD);
}

std::vector<HWND> ShownTopLevelWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(
        Gui().id,
        [](HWND window, LPARAM found) {
            if (IsShownTopLevel(window)) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// ---- windows as they show: one hook on the GUI thread, any number of listeners

struct ShowHook {
    HHOOK hook = nullptr;
    std::vector<std::function<void(HWND)>*> listeners;

    static LRESULT CALLBACK Procedure(int code, WPARAM wparam, LPARAM lparam) {
        ShowHook& self = Instance();
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
        if (code == HC_ACTION && call->message == WM_WINDOWPOSCHANGED &&
            (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_SHOWWINDOW) &&
            !(Style(call->hwnd) & WS_CHILD)) {
            const auto listeners = self.listeners;  // one may leave while the others run
            for (auto* listener : listeners) (*listener)(call->hwnd);
        }
        return CallNextHookEx(self.hook, code, wparam, lparam);
    }

    static ShowHook& Instance() {
        static ShowHook hook;
        return hook;
    }

    void Add(std::function<void(HWND)>* listener) {
        if (listeners.empty())
            hook = SetWindowsHookExW(WH_CALLWNDPROC, &Procedure, nullptr, GetCurrentThreadId());
        listeners.push_back(listener);
    }

    void Remove(std::function<void(HWND)>* listener) {
        std::erase(listeners, listener);
        if (listeners.empty() && hook) {
            UnhookWindowsHookEx(hook);
            hook = nullptr;
        }
    }
};

}  // namespace

void StartToolkit() {
    GuiThread& gui = Gui();
    if (gui.inbox) return;
    Enable3dControlsStatic();
    WNDCLASSW cls{};
    cls.lpfnWndProc = &InboxProcedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kInboxClass;
    RegisterClassW(&cls);
    gui.id = GetCurrentThreadId();
    gui.inbox = CreateWindowExW(0, kInboxClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
}

HWND Item(HWND window, int id) { return window ? ::GetDlgItem(window, id) : nullptr; }

HWND Item(const CDialog& dialog, int id) {
    CWnd* control = dialog.GetDlgItem(id);
    return control ? control->GetSafeHwnd() : nullptr;
}

void Click(HWND control) {
    ASSERT_NE(control, nullptr) << "no such control";
    if (Reachable(control)) Send(control, BM_CLICK);
}

void Click(const CDialog& dialog, int id) {
    HWND control = Item(dialog, id);
    ASSERT_NE(control, nullptr) << "no control " << id;
    Click(control);
}

void ClickListItem(HWND list, int row) {
    ASSERT_TRUE(IsClass(list, L"ListBox")) << "not a list";
    ASSERT_LT(row, Send(list, LB_GETCOUNT)) << "the list has no row " << row;
    if (!Reachable(list)) return;
    SetFocus(list);
    if (IsMultipleSelection(list)) {
        const BOOL selected = Send(list, LB_GETSEL, static_cast<WPARAM>(row)) > 0;
        Send(list, LB_SETSEL, !selected, row);
        Send(list, LB_SETCARETINDEX, static_cast<WPARAM>(row), FALSE);  // scrolls it into view
    } else {
        Send(list, LB_SETCURSEL, static_cast<WPARAM>(row));
    }
    if (Style(list) & LBS_NOTIFY) Notify(list, LBN_SELCHANGE);
}

void ClickListItem(const CDialog& dialog, int list_id, int row) {
    SCOPED_TRACE("list " + std::to_string(list_id));
    ClickListItem(Item(dialog, list_id), row);
}

void SelectComboItem(HWND combo, int index) {
    ASSERT_TRUE(IsClass(combo, L"ComboBox")) << "not a drop-down list";
    ASSERT_LT(index, Send(combo, CB_GETCOUNT));
    if (!Reachable(combo)) return;
    Send(combo, CB_SETCURSEL, static_cast<WPARAM>(index));
    Notify(combo, CBN_SELCHANGE);
}

void TypeText(HWND edit, const std::string& text) {
    ASSERT_TRUE(IsClass(edit, L"Edit")) << "not an edit control";
    if (!Reachable(edit)) return;
    SetFocus(edit);
    Send(edit, EM_SETSEL, 0, -1);
    const std::wstring wide = ui::win32::Widen(text);
    Send(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
}

void PressKey(HWND window, Key key) {
    ASSERT_NE(window, nullptr) << "no window";
    HWND focus = GetFocus();
    HWND target = focus && (focus == window || IsChild(window, focus)) ? focus : window;
    const UINT vk = VirtualKey(key);
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
    Deliver(MSG{target, WM_KEYDOWN, vk, scan | 1, 0, {}});
    if (!IsWindow(target)) return;
    Deliver(MSG{target, WM_KEYUP, vk, scan | 1 | (LPARAM{3} << 30), 0, {}});
    // What the key posted to the window (F1's help request) is handled as the key is.
    MSG msg;
    while (IsWindow(target) && PeekMessageW(&msg, target, 0, 0, PM_REMOVE)) Deliver(msg);
}

void ClickCloseBox(HWND window) {
    ASSERT_NE(window, nullptr) << "no window";
    if (!(Style(window) & WS_SYSMENU) || !IsWindowEnabled(window)) return;  // no close box to click
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu && (GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED))) return;
    Send(window, WM_SYSCOMMAND, SC_CLOSE);
}

std::string Text(HWND control) { return control ? CWnd(control).GetWindowText() : std::string(); }

std::string Text(const CDialog& dialog, int id) { return Text(Item(dialog, id)); }

std::vector<std::string> ItemTexts(HWND control) {
    std::vector<std::string> texts;
    if (IsClass(control, L"ListBox")) {
        const auto count = Send(control, LB_GETCOUNT);
        for (int i = 0; i < count; ++i) texts.push_back(ItemText(control, LB_GETTEXTLEN, LB_GETTEXT, i));
    } else if (IsClass(control, L"ComboBox")) {
        const auto count = Send(control, CB_GETCOUNT);
        for (int i = 0; i < count; ++i)
            texts.push_back(ItemText(control, CB_GETLBTEXTLEN, CB_GETLBTEXT, i));
    }
    return texts;
}

std::vector<std::string> ItemTexts(const CDialog& dialog, int id) {
    return ItemTexts(Item(dialog, id));
}

std::vector<int> Selection(HWND control) {
    if (IsClass(control, L"ListBox")) {
        if (!IsMultipleSelection(control)) {
            const auto row = Send(control, LB_GETCURSEL);
            return row >= 0 ? std::vector<int>{static_cast<int>(row)} : std::vector<int>{};
        }
        std::vector<int> rows(static_cast<std::size_t>(std::max<LRESULT>(Send(control, LB_GETSELCOUNT), 0)));
        const auto got = Send(control, LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data()));
        rows.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return rows;
    }
    if (IsClass(control, L"ComboBox")) {
        const auto index = Send(control, CB_GETCURSEL);
        if (index >= 0) return {static_cast<int>(index)};
    }
    return {};
}

bool IsEnabled(HWND control) { return control && ::IsWindowEnabled(control); }

bool IsVisible(HWND control) { return control && ::IsWindowVisible(control); }

bool IsBusyBar(HWND control) {
    return IsClass(control, PROGRESS_CLASSW) && (Style(control) & PBS_MARQUEE);
}

std::vector<std::string> ShownWindowCaptions(HWND except) {
    std::vector<std::string> captions;
    for (HWND window : ShownTopLevelWindows())
        if (window != except) captions.push_back(Text(window));
    return captions;
}

HWND ShownWindowWithItem(int item_id) {
    for (HWND window : ShownTopLevelWindows())
        if (::GetDlgItem(window, item_id)) return window;
    return nullptr;
}

struct WindowShows::State {
    int item_id;
    std::function<void(HWND)> on_show;
    std::function<void(HWND)> listener;
    ShowCount count;
};

WindowShows::WindowShows(int item_id, std::function<void(HWND)> on_show)
    : m_state(std::make_unique<State>()) {
    State* state = m_state.get();
    state->item_id = item_id;
    state->on_show = std::move(on_show);
    state->listener = [state](HWND window) {
        if (!::GetDlgItem(window, state->item_id)) return;
        state->count.Add();
        if (state->on_show) {
            // Runs once the showing is done, as the operator would see it.
            PostToGuiThread([state, window] {
                if (IsWindow(window)) state->on_show(window);
            });
        }
    };
    ShowHook::Instance().Add(&state->listener);
}

WindowShows::~WindowShows() { ShowHook::Instance().Remove(&m_state->listener); }

bool WindowShows::Wait(std::chrono::milliseconds timeout) { return m_state->count.Wait(timeout); }

int WindowShows::Count() const { return m_state->count.Count(); }

void PostToGuiThread(std::function<void()> fn) {
    auto* posted = new std::function<void()>(std::move(fn));
    if (!PostMessageW(Gui().inbox, kRunPosted, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

// ---- message boxes

namespace {

// A message box is a dialog of the system's: the dialog class, run by a dialog procedure that
// is not the toolkit's (the main dialog's tells which that is).
bool IsMessageBox(HWND window) {
    if (!IsClass(window, L"#32770")) return false;
    CWnd* main = AfxGetMainWnd();
    HWND ours = main ? main->GetSafeHwnd() : nullptr;
    return !ours || (window != ours && GetWindowLongPtrW(window, DWLP_DLGPROC) !=
                                           GetWindowLongPtrW(ours, DWLP_DLGPROC));
}

// The box's icon as the style that asks for it, from the system icon its icon static shows.
UINT IconStyle(HWND box) {
    HICON shown = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child && !shown; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsClass(child, L"Static") && (Style(child) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child))
            shown = reinterpret_cast<HICON>(Send(child, STM_GETICON));
    }
    if (!shown) return 0;
    const struct {
        const wchar_t* icon;
        UINT style;
    } kIcons[] = {{IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                  {IDI_HAND, MB_ICONHAND},
                  {IDI_QUESTION, MB_ICONQUESTION},
                  {IDI_ASTERISK, MB_ICONASTERISK}};
    for (const auto& known : kIcons)
        if (LoadIconW(nullptr, known.icon) == shown) return known.style;
    return ~0u;  // an icon, but none of the system's
}

// The box's message: its static that holds text.
std::string MessageText(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsClass(child, L"Static") && (Style(child) & SS_TYPEMASK) != SS_ICON &&
            GetWindowTextLengthW(child) > 0)
            return Text(child);
    }
    return {};
}

// The box's one button.
HWND OnlyButton(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsClass(child, L"Button") && IsWindowVisible(child)) return child;
    return nullptr;
}

}  // namespace

struct MessageBoxes::State {
    std::vector<Shown> seen;
    std::function<void(HWND)> listener;
};

MessageBoxes::MessageBoxes() : m_state(std::make_unique<State>()) {
    State* state = m_state.get();
    state->listener = [state](HWND window) {
        if (!IsMessageBox(window)) return;
        state->seen.push_back({MessageText(window), Text(window), IconStyle(window)});
        // Closed with its one button once it runs its own loop.
        if (HWND button = OnlyButton(window))
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
    };
    ShowHook::Instance().Add(&state->listener);
}

MessageBoxes::~MessageBoxes() { ShowHook::Instance().Remove(&m_state->listener); }

const std::vector<MessageBoxes::Shown>& MessageBoxes::Seen() const { return m_state->seen; }

}  // namespace driver
