// The Qt window of a CDialog: turns the toolkit's events into the dialog's commands and
// messages (Esc, close box, F1, the system-menu stand-in, painting).
#pragma once

#include <QDialog>

class CDialog;

class DialogWindow : public QDialog {
public:
    DialogWindow(CDialog& owner, QWidget* parent);

    void reject() override;
    void accept() override;
    bool IsPainting() const { return m_painting; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CDialog& m_owner;
    bool m_painting = false;
};
