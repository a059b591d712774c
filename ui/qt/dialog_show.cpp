// A dialog's window on Qt from creation to destruction: the one show function behind DoModal,
// Create and CreateAppModal, ending, and reaching the items by id.
#include <QWidget>

#include "res/dialog_template.h"
#include "ui/backend.h"
#include "ui/qt/dialog_state.h"
#include "ui/win_app.h"

CDialog::StatePtr ui::backend::NewDialogState() {
    return {new CDialog::State(), [](CDialog::State* state) { delete state; }};
}

// Asks isHidden() rather than isVisible(), because Show may call this before the window is shown,
// when isVisible() is false for every child.
void CDialog::State::FocusFirstTabStop() const {
    for (const auto& control : controls) {
        QWidget* widget = control.widget;
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && !widget->isHidden()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

BOOL CDialog::Show(Showing how) {
    // -1 means "not ended yet". An EndDialog inside OnInitDialog replaces it, and the test below
    // then leaves the window unshown.
    m_endResult = -1;
    if (!m_pTemplate) return FALSE;
    // Showing again starts from nothing: the previous window and its controls go before Build
    // makes new ones.
    DestroyWindow();
    QWidget* owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    // Without a parent of its own the dialog belongs to the main window, unless it is the main
    // window itself.
    if (!owner && AfxGetMainWnd() && AfxGetMainWnd() != this)
        owner = AfxGetMainWnd()->GetSafeHwnd();
    m_state->Build(*this, *m_pTemplate, owner, m_hBigIcon);
    m_hWnd = m_state->window;

    const BOOL focus_default = OnInitDialog();
    if (m_endResult == -1) {
        if (how != Showing::Modeless) m_state->window->setWindowModality(Qt::ApplicationModal);
        if (how == Showing::Modal) {
            // The focus is set before exec(), which returns only once the dialog has ended; show()
            // below returns at once, so there it can follow.
            if (focus_default) m_state->FocusFirstTabStop();
            m_state->window->exec();
        } else {
            m_state->window->show();
            if (focus_default) m_state->FocusFirstTabStop();
        }
    }
    if (how == Showing::Modal) DestroyWindow();
    return TRUE;
}

void CDialog::DestroyWindow() {
    DetachBoundWrappers();
    m_state->controls.clear();
    // Deleting a null window does nothing, so this also works before the first Build and when
    // called twice.
    delete m_state->window.data();
    m_state->window = nullptr;
    m_hWnd = nullptr;
}

void CDialog::EndDialog(int result) {
    m_endResult = result;
    // done() makes exec() return but does not destroy the window; for a modal dialog Show does
    // that afterwards.
    if (m_state->window) m_state->window->done(result);
}

CWnd* CDialog::GetDlgItem(int id) const {
    const State::Control* control = m_state->Find(id);
    return control ? control->wrapper.get() : nullptr;
}
