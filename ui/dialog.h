// Dialogs built from the templates in res/: CDialog, the data exchange (DDX_Control,
// DDX_Radio, UpdateData), the system-menu stand-in and painting.
//
// A dialog's window is made from its template in template order: creation order, tab order
// and stacking order are the template's. Places and sizes are dialog units of the template's
// font (x * cx / 4, y * cy / 8 with cx the font's average character width and cy its height).
// Group boxes are frames, not parents. Esc and the close box end the dialog as IDCANCEL;
// Enter presses the focused push button, else the default one; F1 sends ID_HELP, which the
// application object's command table handles. Right-click on the dialog's background opens
// the system-menu stand-in; its commands go through OnSysCommand.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "res/resource.h"
#include "ui/cwnd.h"
#include "ui/win_types.h"

namespace res {
struct DialogTemplate;
}

class CDialog;

struct CDataExchange {
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
};

// Binds the wrapper to the dialog's control id at the first exchange; later ones do nothing.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// The radio group that starts at first_id: the run of items from it, in template order, up to
// the next item that starts a group; only radio buttons count. Saving stores the position of
// the checked button or -1 when none is; loading checks the button at value and unchecks the
// others (all of them for -1).
void DDX_Radio(CDataExchange* pDX, int first_id, int& value);

// A paint context for the duration of one OnPaint.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    HDC m_hDC;
};

class CDialog : public CWnd {
public:
    // The template with this id in res/.
    explicit CDialog(UINT template_id, CWnd* parent = nullptr);
    // A template of the caller's, which must outlive the dialog.
    explicit CDialog(const res::DialogTemplate& dialog_template, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the window, runs OnInitDialog, runs the dialog until it ends and destroys the
    // window. Returns the value EndDialog was given, or -1 when the window could not be made.
    virtual INT_PTR DoModal();
    // Builds the window, runs OnInitDialog and shows it, without a modal loop: a dialog that
    // code drives (and tests inspect) directly. EndDialog then hides it and records its result.
    BOOL Create();
    // The same, shown modal to the application: the other windows take no input while it
    // shows, but keep painting. It has no loop of its own; the caller's event loop serves it
    // (a window over work that runs elsewhere). DestroyWindow takes it away.
    BOOL CreateAppModal();
    void DestroyWindow();
    void EndDialog(int result);
    // The value given to EndDialog; -1 while the dialog has not ended.
    int GetEndResult() const { return m_endResult; }

    BOOL UpdateData(BOOL save_and_validate = TRUE);
    CWnd* GetDlgItem(int id) const;
    CMenu* GetSystemMenu(BOOL revert);
    HICON SetIcon(HICON icon, BOOL big_icon);
    HICON GetIcon(BOOL big_icon) const;
    BOOL IsIconic() const;
    void GetClientRect(CRect* rect) const;
    const res::DialogTemplate& Template() const;

    // Sends a command through the routing: the dialog's table (OnCmdMsg), then the base's own
    // commands (IDOK, IDCANCEL), then the application object's table (ID_HELP).
    void SendCommand(UINT notification, int id);
    // WM_COMMAND (wparam: id in the low word, notification in the high word), WM_SYSCOMMAND
    // (wparam: command) and WM_ICONERASEBKGND (wparam: the paint context).
    LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);

    // The backend's window and controls: complete only inside the backend, which makes each
    // dialog's (ui::backend::NewDialogState in ui/backend.h).
    struct State;
    using StatePtr = std::unique_ptr<State, void (*)(State*)>;

    // Message handlers; the base does the platform's default handling.
    virtual void OnSysCommand(UINT id, LPARAM lparam);
    virtual void OnPaint();
    virtual HICON OnQueryDragIcon();

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // Runs the template's initialisation data, then UpdateData(FALSE). TRUE: the focus goes
    // to the first visible, enabled tab stop in template order.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // The dialog's routing table. TRUE when a row took the command.
    virtual BOOL OnCmdMsg(UINT notification, int id);

private:
    friend void DDX_Control(CDataExchange*, int, CWnd&);
    friend void DDX_Radio(CDataExchange*, int, int&);
    // How the window shows: DoModal, Create and CreateAppModal all go through Show.
    enum class Showing { Modeless, ApplicationModal, Modal };

    // The backend's one show function: builds the window from the template, runs OnInitDialog
    // and, unless that ended the dialog, shows the window as asked. A modal dialog returns once
    // it has ended, its window destroyed. FALSE when the window could not be made.
    BOOL Show(Showing how);
    void EraseIconBackground(HDC dc);
    // Detaches the wrappers DDX_Control bound, as the window goes.
    void DetachBoundWrappers();
    // Close, as the system menu starts.
    static CMenu DefaultSystemMenu();

    const res::DialogTemplate* m_pTemplate;
    CMenu m_systemMenu;
    HICON m_hBigIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    StatePtr m_state;
    std::vector<CWnd*> m_boundWrappers;  // those DDX_Control attached, in the order it did
    CWnd* m_pParentWnd;
    int m_endResult = -1;
};
