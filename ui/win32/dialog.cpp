// CDialog on Win32: the window is the system's dialog, made from an in-memory extended template
// built from res/'s data; its dialog procedure hands the system's messages to the dialog's
// routing (WM_COMMAND), OnSysCommand, OnPaint and OnQueryDragIcon, and leaves the rest to the
// system's default dialog handling (Esc, Enter, the close box, tab order, painting).
#include "ui/dialog.h"

#include <cassert>
#include <map>
#include <vector>

#include "res/dialog_template.h"
#include "ui/backend.h"
#include "ui/template_items.h"
#include "ui/win_app.h"
#include "ui/win32/dialog_template_bytes.h"
#include "ui/win32/text.h"
#include "ui/win32/win32_api.h"

namespace {

using res::DialogItem;

HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

// The system's own commands (SC_CLOSE...) carry numbers from 0xF000; below are the program's.
bool IsSystemsOwn(UINT command) { return (command & 0xFFF0) >= 0xF000; }

}  // namespace

struct CDialog::State {
    std::vector<std::uint16_t> bytes;            // the in-memory template while it is used
    std::map<int, std::unique_ptr<CWnd>> items;  // GetDlgItem's wrappers, by control id
    bool modal = false;
    HWND disabled_owner = nullptr;  // the owner an application-modal window disabled
    int system_menu_synced = 0;     // how much of the system-menu model the real menu has

    HWND Owner(const CDialog& self) const {
        if (self.m_pParentWnd) return self.m_pParentWnd->GetSafeHwnd();
        CWnd* main = AfxGetMainWnd();
        return main && main != &self ? main->GetSafeHwnd() : nullptr;
    }

    // Appends to the real system menu what the dialog appended to its model since last time;
    // the model's system commands (Close) are the real menu's own already.
    void SyncSystemMenu(CDialog& self) {
        HMENU menu = ::GetSystemMenu(self.m_hWnd, FALSE);
        if (!menu) return;
        const CMenu& model = self.m_systemMenu;
        for (; system_menu_synced < model.GetMenuItemCount(); ++system_menu_synced) {
            const CMenu::Item* item = model.ItemAt(system_menu_synced);
            if (!(item->flags & MF_SEPARATOR) && IsSystemsOwn(item->id)) continue;
            const std::wstring text = ui::win32::Widen(item->text);
            AppendMenuW(menu, item->flags, item->id,
                        (item->flags & MF_SEPARATOR) ? nullptr : text.c_str());
        }
    }

    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void Attach(CDialog& self, HWND window);
    static void Detach(CDialog& self);
};

// ---- the dialog procedure

INT_PTR CALLBACK CDialog::State::Procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lparam);
        auto* self = reinterpret_cast<CDialog*>(lparam);
        Attach(*self, window);
        const BOOL focus_default = self->OnInitDialog();  // TRUE: the system focuses the first tab stop
        self->m_state->SyncSystemMenu(*self);
        return focus_default;
    }
    auto* self = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self) return FALSE;
    switch (message) {
        case WM_COMMAND:
            self->SendCommand(HIWORD(wparam), static_cast<std::int16_t>(LOWORD(wparam)));
            return TRUE;
        case WM_SYSCOMMAND: {
            const UINT command = static_cast<UINT>(wparam);
            self->OnSysCommand(command, lparam);
            // Close and minimise are the dialog's; the system's other commands (move, the
            // keyboard's menu...) keep the system's handling.
            const UINT kind = command & 0xFFF0;
            return !IsSystemsOwn(command) || kind == SC_CLOSE || kind == SC_MINIMIZE;
        }
        case WM_PAINT: {
            self->OnPaint();
            // What OnPaint left unpainted the system paints.
            return GetUpdateRect(window, nullptr, FALSE) ? FALSE : TRUE;
        }
        case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(self->OnQueryDragIcon());
        case WM_HELP:  // F1
            self->SendCommand(BN_CLICKED, ID_HELP);
            return TRUE;
        case WM_INITMENUPOPUP:
            if (HIWORD(lparam)) self->m_state->SyncSystemMenu(*self);
            return FALSE;
        case WM_NCDESTROY: Detach(*self); return FALSE;
        default: return FALSE;
    }
}

void CDialog::State::Attach(CDialog& self, HWND window) {
    self.m_hWnd = window;
    State& state = *self.m_state;
    for (const DialogItem& item : self.m_pTemplate->items) {
        if (item.id == -1) continue;  // labels, frames and rules no code addresses
        if (HWND control = ::GetDlgItem(window, item.id))
            state.items[item.id] = std::make_unique<CWnd>(control);
    }
    if (self.m_hBigIcon) self.SetIcon(self.m_hBigIcon, TRUE);
    if (self.m_hSmallIcon) self.SetIcon(self.m_hSmallIcon, FALSE);
}

void CDialog::State::Detach(CDialog& self) {
    State& state = *self.m_state;
    self.DetachBoundWrappers();
    state.items.clear();
    state.system_menu_synced = 0;
    SetWindowLongPtrW(self.m_hWnd, DWLP_USER, 0);
    self.m_hWnd = nullptr;
}

// ---- CDialog

CDialog::StatePtr ui::backend::NewDialogState() {
    return {new CDialog::State(), [](CDialog::State* state) { delete state; }};
}

BOOL CDialog::Show(Showing how) {
    if (!m_pTemplate) return FALSE;
    DestroyWindow();
    m_endResult = -1;
    State& state = *m_state;
    state.bytes = ui::win32::DialogTemplateBytes(*m_pTemplate);
    const auto* bytes = reinterpret_cast<const DLGTEMPLATE*>(state.bytes.data());
    HWND owner = state.Owner(*this);
    if (how == Showing::Modal) {
        state.modal = true;
        const INT_PTR result = DialogBoxIndirectParamW(ProgramInstance(), bytes, owner,
                                                       &State::Procedure,
                                                       reinterpret_cast<LPARAM>(this));
        state.modal = false;
        return result == -1 ? FALSE : TRUE;
    }
    if (!CreateDialogIndirectParamW(ProgramInstance(), bytes, owner, &State::Procedure,
                                    reinterpret_cast<LPARAM>(this)))
        return FALSE;
    if (m_endResult != -1 || !m_hWnd) return TRUE;
    if (how == Showing::ApplicationModal && owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);  // the other windows keep painting, but take no input
        state.disabled_owner = owner;
    }
    ::ShowWindow(m_hWnd, SW_SHOW);
    return TRUE;
}

void CDialog::DestroyWindow() {
    if (HWND owner = m_state->disabled_owner) {
        // Given back before the window goes, so that the owner is the one activated.
        m_state->disabled_owner = nullptr;
        ::EnableWindow(owner, TRUE);
    }
    if (m_hWnd && !m_state->modal) ::DestroyWindow(m_hWnd);
}

void CDialog::EndDialog(int result) {
    m_endResult = result;
    if (!m_hWnd) return;
    if (m_state->modal) {
        ::EndDialog(m_hWnd, result);
    } else {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

void CDialog::EraseIconBackground(HDC dc) {
    RECT client{};
    if (!dc || !m_hWnd || !::GetClientRect(m_hWnd, &client)) return;
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
}

CWnd* CDialog::GetDlgItem(int id) const {
    const auto found = m_state->items.find(id);
    return found != m_state->items.end() ? found->second.get() : nullptr;
}

HICON CDialog::SetIcon(HICON icon, BOOL big_icon) {
    HICON& slot = big_icon ? m_hBigIcon : m_hSmallIcon;
    HICON previous = slot;
    slot = icon;
    if (m_hWnd)
        SendMessageW(m_hWnd, WM_SETICON, big_icon ? ICON_BIG : ICON_SMALL,
                     reinterpret_cast<LPARAM>(icon));
    return previous;
}

BOOL CDialog::IsIconic() const { return m_hWnd && ::IsIconic(m_hWnd) ? TRUE : FALSE; }

void CDialog::GetClientRect(CRect* rect) const {
    RECT client{};
    if (m_hWnd) ::GetClientRect(m_hWnd, &client);
    *rect = {client.left, client.top, client.right, client.bottom};
}

// ---- data exchange

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.GetSafeHwnd()) return;
    CDialog& dialog = *pDX->m_pDlgWnd;
    HWND found = ::GetDlgItem(dialog.GetSafeHwnd(), id);
    assert(found && "DDX_Control: no control with this id");
    control.Attach(found);
    dialog.m_boundWrappers.push_back(&control);
}

void DDX_Radio(CDataExchange* pDX, int first_id, int& value) {
    const CDialog& dialog = *pDX->m_pDlgWnd;
    std::vector<int> radios;
    for (std::size_t position : ui::RadioGroupAt(dialog.Template(), first_id))
        radios.push_back(dialog.Template().items[position].id);
    HWND window = dialog.GetSafeHwnd();
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (std::size_t i = 0; i < radios.size(); ++i) {
            if (IsDlgButtonChecked(window, radios[i]) == BST_CHECKED) {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }
    for (std::size_t i = 0; i < radios.size(); ++i)
        CheckDlgButton(window, radios[i], static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
}

// ---- painting

namespace {

// The paint in progress of each context: EndPaint needs what BeginPaint filled.
struct Paint {
    HWND window;
    PAINTSTRUCT paint;
};
thread_local std::map<HDC, Paint> t_paints;

}  // namespace

CPaintDC::CPaintDC(CWnd* window) {
    Paint paint{window->GetSafeHwnd(), {}};
    m_hDC = BeginPaint(paint.window, &paint.paint);
    t_paints[m_hDC] = paint;
}

CPaintDC::~CPaintDC() {
    const auto found = t_paints.find(m_hDC);
    if (found == t_paints.end()) return;
    EndPaint(found->second.window, &found->second.paint);
    t_paints.erase(found);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
    return icon && ::DrawIcon(m_hDC, x, y, icon) ? TRUE : FALSE;
}
