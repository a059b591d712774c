// Painting and the icon of a dialog on Qt: the paint context of OnPaint, the minimized icon's
// background, the window's icons and its client area.
#include <QIcon>
#include <QPainter>

#include "ui/qt/dialog_state.h"

CPaintDC::CPaintDC(CWnd* window) : m_hDC(new QPainter(window->GetSafeHwnd())) {}

CPaintDC::~CPaintDC() { delete m_hDC; }

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
    if (!icon) return FALSE;
    m_hDC->drawPixmap(x, y, icon->pixmap(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON: return 32;
        default: return 0;
    }
}

void CDialog::EraseIconBackground(HDC dc) {
    if (dc && m_state->window) {
        dc->fillRect(m_state->window->rect(), m_state->window->palette().window());
    }
}

HICON CDialog::SetIcon(HICON icon, BOOL big_icon) {
    HICON& slot = big_icon ? m_hBigIcon : m_hSmallIcon;
    HICON previous = slot;
    slot = icon;
    if (icon && m_state->window) m_state->window->setWindowIcon(*icon);
    return previous;
}

BOOL CDialog::IsIconic() const { return m_state->window && m_state->window->isMinimized(); }

void CDialog::GetClientRect(CRect* rect) const {
    *rect = m_state->window ? CRect{0, 0, m_state->window->width(), m_state->window->height()}
                            : CRect{};
}
