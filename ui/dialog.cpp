// The part of CDialog that is the same on every backend: making and ending it around the
// backend's State, showing through the backend's one show function, the command routing,
// message decoding, the template's initialisation data, data exchange's entry point and the
// wrappers it bound, the system-menu model and the icons kept.
#include "ui/dialog.h"

#include <cassert>

#include "res/dialog_template.h"
#include "ui/backend.h"
#include "ui/dialog_init.h"
#include "ui/template_items.h"
#include "ui/win_app.h"

CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_pTemplate(res::FindDialogTemplate(static_cast<int>(template_id))),
      m_systemMenu(DefaultSystemMenu()),
      m_state(ui::backend::NewDialogState()),
      m_pParentWnd(parent) {
    assert(m_pTemplate && "no dialog template with this id");
}

CDialog::CDialog(const res::DialogTemplate& dialog_template, CWnd* parent)
    : m_pTemplate(&dialog_template),
      m_systemMenu(DefaultSystemMenu()),
      m_state(ui::backend::NewDialogState()),
      m_pParentWnd(parent) {}

CDialog::~CDialog() {
    m_boundWrappers.clear();  // they were members of a derived class: gone already
    DestroyWindow();
    // The application object keeps a bare pointer to its main window, so it is cleared here rather
    // than left pointing at a destroyed dialog.
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
}

void CDialog::DetachBoundWrappers() {
    // The list is emptied once its wrappers are detached, so a second call finds nothing to do.
    for (CWnd* wrapper : m_boundWrappers) wrapper->Detach();
    m_boundWrappers.clear();
}

CMenu CDialog::DefaultSystemMenu() {
    CMenu menu;
    menu.AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return menu;
}

const res::DialogTemplate& CDialog::Template() const { return *m_pTemplate; }

// Show returns from a modal run only once the dialog has ended, so m_endResult already holds what
// EndDialog was given.
INT_PTR CDialog::DoModal() { return Show(Showing::Modal) ? m_endResult : -1; }

BOOL CDialog::Create() { return Show(Showing::Modeless); }

BOOL CDialog::CreateAppModal() { return Show(Showing::ApplicationModal); }

// DoDataExchange returns nothing, so the result is TRUE whatever the exchange did, and OnOK goes
// on to EndDialog.
BOOL CDialog::UpdateData(BOOL save_and_validate) {
    CDataExchange exchange{this, save_and_validate};
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
    // The template's initialisation data fills its lists and combo boxes.
    const ui::ParsedInitData init = ui::ParseInitData(m_pTemplate->init_data);
    // Entries decoded before malformed data stopped the parser are still added; init.complete is
    // not consulted.
    for (const ui::InitEntry& entry : init.entries) {
        const res::DialogItem* item = ui::FindItem(*m_pTemplate, entry.control_id);
        CWnd* control = GetDlgItem(entry.control_id);
        if (!item || !control) continue;
        // The message must fit the kind of control: a combo box message aimed at a list box adds
        // nothing.
        if (entry.message == ui::kInitComboAddString && item->kind == res::ItemKind::DropDownList) {
            // The temporary wrapper only borrows the window; its destructor leaves the control
            // alone.
            CComboBox(control->GetSafeHwnd()).AddString(entry.text);
        } else if (entry.message == ui::kInitListAddString &&
                   item->kind == res::ItemKind::ListBox) {
            CListBox(control->GetSafeHwnd()).AddString(entry.text);
        }
    }
    // This comes after the lists are filled, so an exchange that selects an item finds it there.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT, int) { return FALSE; }

// The dialog's own table goes first, so a derived class can take even IDOK or IDCANCEL. Only
// clicks go further: a notification such as a selection change ends here when no row took it.
void CDialog::SendCommand(UINT notification, int id) {
    if (OnCmdMsg(notification, id)) return;
    if (notification == BN_CLICKED && id == IDOK) return OnOK();
    if (notification == BN_CLICKED && id == IDCANCEL) return OnCancel();
    if (notification == BN_CLICKED && AfxGetApp()) AfxGetApp()->OnCmdMsg(static_cast<UINT>(id));
}

LRESULT CDialog::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            // For example, wparam 0x00010005 is notification 1 from control 5.
            SendCommand(static_cast<UINT>((wparam >> 16) & 0xFFFF),
                        static_cast<int>(wparam & 0xFFFF));
            break;
        case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(wparam), lparam); break;
        case WM_ICONERASEBKGND: EraseIconBackground(reinterpret_cast<HDC>(wparam)); break;
        default: break;
    }
    return 0;
}

void CDialog::OnSysCommand(UINT id, LPARAM) {
    // The system uses the low four bits of a system command itself, so they are masked off before
    // comparing: 0xF063 becomes 0xF060, SC_CLOSE.
    switch (id & 0xFFF0) {
        // Closing takes the same route as the Cancel button, so a handler for IDCANCEL, or an
        // overridden OnCancel, covers both.
        case SC_CLOSE: SendCommand(BN_CLICKED, IDCANCEL); break;
        case SC_MINIMIZE:
            if (GetSafeHwnd()) ShowWindow(SW_MINIMIZE);
            break;
        default: break;
    }
}

void CDialog::OnPaint() {}

HICON CDialog::OnQueryDragIcon() { return m_hBigIcon; }

HICON CDialog::GetIcon(BOOL big_icon) const { return big_icon ? m_hBigIcon : m_hSmallIcon; }

// Reverting replaces the items and returns nullptr; call again with FALSE to get the menu. The
// pointer is to a member, so it lasts no longer than the dialog.
CMenu* CDialog::GetSystemMenu(BOOL revert) {
    if (!(m_pTemplate->flags & res::kSysMenu)) return nullptr;
    if (revert) {
        m_systemMenu = DefaultSystemMenu();
        return nullptr;
    }
    return &m_systemMenu;
}
