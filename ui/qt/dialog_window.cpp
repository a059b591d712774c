/*
 * Hands the user's actions on a dialog window to the CDialog that owns it, and leaves the outcome
 * to that object. Enter, Esc and the close box become a command or a system message instead of
 * closing the QDialog here. CDialog::EndDialog reaches the window through done(), which is not
 * overridden, so ending the dialog does not come back as another command.
 */
#include "ui/qt/dialog_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "ui/dialog.h"

DialogWindow::DialogWindow(CDialog& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}

void DialogWindow::reject() { m_owner.SendCommand(BN_CLICKED, IDCANCEL); }

void DialogWindow::accept() { m_owner.SendCommand(BN_CLICKED, IDOK); }

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The close box is the system menu's Close command.
    event->ignore();
    m_owner.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        m_owner.SendCommand(BN_CLICKED, ID_HELP);
        return;
    }
    QDialog::keyPressEvent(event);  // Esc -> reject(); Enter -> the focused or default button
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Only the dialog's own background opens the system menu, not its controls.
    if (event->reason() == QContextMenuEvent::Mouse && childAt(event->pos()) != nullptr) return;
    CMenu* model = m_owner.GetSystemMenu(FALSE);
    if (!model) return;
    // Built anew from the model for each request, so it shows the items as they are now.
    QMenu menu(this);
    for (int i = 0; i < model->GetMenuItemCount(); ++i) {
        const CMenu::Item* item = model->ItemAt(i);
        if (item->flags & MF_SEPARATOR) {
            menu.addSeparator();
        } else {
            menu.addAction(
                    QString::fromUtf8(item->text.data(), static_cast<qsizetype>(item->text.size())))
                ->setData(item->id);
        }
    }
    // exec() returns null when the menu is dismissed without a choice, and then nothing is sent.
    if (QAction* chosen = menu.exec(event->globalPos())) {
        m_owner.SendMessage(WM_SYSCOMMAND, chosen->data().toUInt());
    }
}

void DialogWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // IsPainting() is true just while OnPaint runs, after Qt's own painting of the dialog.
    m_painting = true;
    m_owner.OnPaint();
    m_painting = false;
}
