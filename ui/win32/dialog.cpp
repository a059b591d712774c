// CDialog on Win32: the window is the system's dialog, made from an in-memory extended template
// built from res/'s data; its dialog procedure hands the system's messages to the dialog's
// routing (WM_COMMAND), OnSysCommand, OnPaint and OnQueryDragIcon, and leaves the rest to the
// system's default dialog handling (Esc, Enter, the close box, tab order, painting).
#include "ui/dialog.h"

#include <cassert>
#include <map>
#include <vector>

#include "res/dialog_template.h"
#include "ui/dialog_init.h"
#include "ui/win_app.h"
#include "ui/win32/dialog_template_bytes.h"
#include "ui/win32/text.h"
#include "ui/win32/win32_api.h"

namespace {

using res::DialogItem;
using res::ItemKind;

HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

}  // namespace

struct CDialog::State {
    const res::DialogTemplate* tmpl = nullptr;
    std::vector<std::uint16_t> bytes;             // the in-memory template while it is used
    std::map<int, std::unique_ptr<CWnd>> items;   // GetDlgItem's wrappers, by control id
    std::vector<CWnd*> bound;                     // wrappers DDX_Control attached
    bool modal = false;
    HWND disabled_owner = nullptr;  // the owner an app-modal window disabled
    // The system menu: what the dialog appended, and how much of it the real one has.
    CMenu system_menu;
    int system_menu_synced = 0;
    bool default_handling = false;  // set by a handler of the base: the system's handling
    HICON big_icon = nullptr;
    HICON small_icon = nullptr;

    HWND Owner(const CDialog& self) const {
        if (self.m_pParentWnd) return self.m_pParentWnd->GetSafeHwnd();
        CWnd* main = AfxGetMainWnd();
        return main && main != &self ? main->GetSafeHwnd() : nullptr;
    }

    // Appends to the real system menu what the dialog appended to its own since last time.
    void SyncSystemMenu(HWND window) {
        HMENU menu = ::GetSystemMenu(window, FALSE);
        if (!menu) return;
        for (; system_menu_synced < system_menu.GetMenuItemCount(); ++system_menu_synced) {
            const CMenu::Item* item = system_menu.ItemAt(system_menu_synced);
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

INT_PTR CALLBACK CDialog::State::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lparam);
        auto* self = reinterpret_cast<CDialog*>(lparam);
        Attach(*self, window);
        const BOOL focus_default = self->OnInitDialog();
        self->m_state->SyncSystemMenu(window);
        return focus_default;
    }
    auto* self = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self) return FALSE;
    State& state = *self->m_state;
    switch (message) {
        case WM_COMMAND:
            self->SendCommand(HIWORD(wparam), static_cast<std::int16_t>(LOWORD(wparam)));
            return TRUE;
        case WM_SYSCOMMAND:
            state.default_handling = false;
            self->OnSysCommand(static_cast<UINT>(wparam), lparam);
            return state.default_handling ? FALSE : TRUE;
        case WM_PAINT:
            state.default_handling = false;
            self->OnPaint();
            return state.default_handling ? FALSE : TRUE;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(self->OnQueryDragIcon());
        case WM_HELP:  // F1
            self->SendCommand(BN_CLICKED, ID_HELP);
            return TRUE;
        case WM_INITMENUPOPUP:
            if (HIWORD(lparam)) state.SyncSystemMenu(window);
            return FALSE;
        case WM_NCDESTROY:
            Detach(*self);
            return FALSE;
        default: return FALSE;
    }
}

void CDialog::State::Attach(CDialog& self, HWND window) {
    self.m_hWnd = window;
    State& state = *self.m_state;
    for (const DialogItem& item : state.tmpl->items) {
        if (item.id == -1) continue;  // labels, frames and rules no code addresses
        if (HWND control = ::GetDlgItem(window, item.id))
            state.items[item.id] = std::make_unique<CWnd>(control);
    }
    if (state.big_icon) self.SetIcon(state.big_icon, TRUE);
    if (state.small_icon) self.SetIcon(state.small_icon, FALSE);
}

void CDialog::State::Detach(CDialog& self) {
    State& state = *self.m_state;
    for (CWnd* wrapper : state.bound) wrapper->Detach();
    state.bound.clear();
    state.items.clear();
    state.system_menu_synced = 0;
    SetWindowLongPtrW(self.m_hWnd, DWLP_USER, 0);
    self.m_hWnd = nullptr;
}

// ---- CDialog

CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_state(std::make_unique<State>()), m_pParentWnd(parent) {
    m_state->tmpl = res::FindDialogTemplate(static_cast<int>(template_id));
    assert(m_state->tmpl && "no dialog template with this id");
}

CDialog::CDialog(const res::DialogTemplate& dialog_template, CWnd* parent)
    : m_state(std::make_unique<State>()), m_pParentWnd(parent) {
    m_state->tmpl = &dialog_template;
}

CDialog::~CDialog() {
    m_state->bound.clear();  // the bound wrappers were members of a derived class: gone already
    DestroyWindow();
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
}

const res::DialogTemplate& CDialog::Template() const { return *m_state->tmpl; }

BOOL CDialog::BuildWindow() {
    if (!m_state->tmpl) return FALSE;
    DestroyWindow();
    m_endResult = -1;
    m_state->bytes = ui::win32::DialogTemplateBytes(*m_state->tmpl);
    m_state->modal = false;
    HWND window = CreateDialogIndirectParamW(
        ProgramInstance(), reinterpret_cast<const DLGTEMPLATE*>(m_state->bytes.data()),
        m_state->Owner(*this), &State::Procedure, reinterpret_cast<LPARAM>(this));
    return window ? TRUE : FALSE;
}

BOOL CDialog::Create() {
    if (!BuildWindow()) return FALSE;
    if (m_endResult == -1 && m_hWnd) ::ShowWindow(m_hWnd, SW_SHOW);
    return TRUE;
}

BOOL CDialog::CreateAppModal() {
    if (!BuildWindow()) return FALSE;
    HWND owner = m_state->Owner(*this);
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);  // the other windows keep painting, but take no input
        m_state->disabled_owner = owner;
    }
    if (m_endResult == -1 && m_hWnd) ::ShowWindow(m_hWnd, SW_SHOW);
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    if (!m_state->tmpl) return -1;
    DestroyWindow();
    m_endResult = -1;
    m_state->bytes = ui::win32::DialogTemplateBytes(*m_state->tmpl);
    m_state->modal = true;
    const INT_PTR result = DialogBoxIndirectParamW(
        ProgramInstance(), reinterpret_cast<const DLGTEMPLATE*>(m_state->bytes.data()),
        m_state->Owner(*this), &State::Procedure, reinterpret_cast<LPARAM>(this));
    m_state->modal = false;
    return result == -1 ? -1 : m_endResult;
}

void CDialog::DestroyWindow() {
    if (HWND owner = m_state->disabled_owner) {
        // Given back before the window goes, so that the owner is the one that gets activated.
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

BOOL CDialog::UpdateData(BOOL save_and_validate) {
    CDataExchange exchange{this, save_and_validate};
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
    // The template's initialisation data fills its lists and combo boxes.
    const ui::ParsedInitData init = ui::ParseInitData(m_state->tmpl->init_data);
    for (const ui::InitEntry& entry : init.entries) {
        HWND control = ::GetDlgItem(m_hWnd, entry.control_id);
        if (!control) continue;
        for (const DialogItem& item : m_state->tmpl->items) {
            if (item.id != entry.control_id) continue;
            if (entry.message == ui::kInitComboAddString && item.kind == ItemKind::DropDownList) {
                CComboBox(control).AddString(entry.text);
            } else if (entry.message == ui::kInitListAddString && item.kind == ItemKind::ListBox) {
                CListBox(control).AddString(entry.text);
            }
            break;
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT, int) { return FALSE; }

void CDialog::SendCommand(UINT notification, int id) {
    if (OnCmdMsg(notification, id)) return;
    if (notification == BN_CLICKED && id == IDOK) return OnOK();
    if (notification == BN_CLICKED && id == IDCANCEL) return OnCancel();
    if (notification == BN_CLICKED && AfxGetApp()) AfxGetApp()->OnCmdMsg(static_cast<UINT>(id));
}

LRESULT CDialog::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_hWnd) return SendMessageW(m_hWnd, message, wparam, lparam);
    if (message == WM_COMMAND)
        SendCommand(static_cast<UINT>(HIWORD(wparam)), static_cast<std::int16_t>(LOWORD(wparam)));
    return 0;
}

// The base's handlers leave the message to the system.
void CDialog::OnSysCommand(UINT, LPARAM) { m_state->default_handling = true; }

void CDialog::OnPaint() { m_state->default_handling = true; }

HICON CDialog::OnQueryDragIcon() { return m_state->big_icon; }

void CDialog::EraseIconBackground(HDC) {}

CWnd* CDialog::GetDlgItem(int id) const {
    const auto found = m_state->items.find(id);
    return found != m_state->items.end() ? found->second.get() : nullptr;
}

CMenu* CDialog::GetSystemMenu(BOOL revert) {
    if (!(m_state->tmpl->flags & res::kSysMenu)) return nullptr;
    if (revert) {
        m_state->system_menu = CMenu();
        m_state->system_menu_synced = 0;
        if (m_hWnd) ::GetSystemMenu(m_hWnd, TRUE);
        return nullptr;
    }
    return &m_state->system_menu;
}

HICON CDialog::SetIcon(HICON icon, BOOL big_icon) {
    HICON& slot = big_icon ? m_state->big_icon : m_state->small_icon;
    HICON previous = slot;
    slot = icon;
    if (m_hWnd)
        SendMessageW(m_hWnd, WM_SETICON, big_icon ? ICON_BIG : ICON_SMALL,
                     reinterpret_cast<LPARAM>(icon));
    return previous;
}

HICON CDialog::GetIcon(BOOL big_icon) const {
    return big_icon ? m_state->big_icon : m_state->small_icon;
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
    dialog.m_state->bound.push_back(&control);
}

void DDX_Radio(CDataExchange* pDX, int first_id, int& value) {
    const CDialog& dialog = *pDX->m_pDlgWnd;
    std::vector<int> radios;
    bool started = false;
    for (const DialogItem& item : dialog.Template().items) {
        if (!started) {
            started = item.id == first_id;
        } else if (item.flags & res::kGroup) {
            break;
        }
        if (started && item.kind == ItemKind::AutoRadio) radios.push_back(item.id);
    }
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

// ---- CMenu: the items a dialog appends to its system menu

BOOL CMenu::AppendMenu(UINT flags, UINT id, const std::string& text) {
    if (flags & MF_SEPARATOR) {
        m_items.push_back({flags, 0, {}});
    } else {
        m_items.push_back({flags, id, text});
    }
    return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
    const Item* item = ItemAt(position);
    return item ? item->id : static_cast<UINT>(-1);
}

const CMenu::Item* CMenu::ItemAt(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return nullptr;
    return &m_items[static_cast<std::size_t>(position)];
}
