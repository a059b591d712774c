// caddis_snapshot MAIN.png ABOUT.png PROGRESS.png: renders the main dialog as it starts, the
// About box, and the progress window over the dialog in the middle of an upload, into three
// pictures (scripts/screenshot runs it under Xvfb for docs/). It links the scripted link
// library, so the pictures never depend on a device.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

#include "app/about_dlg.h"
#include "app/caddis_app.h"
#include "app/caddis_dlg.h"
#include "app/progress_dlg.h"
#include "app/progress_text.h"

namespace {

// The progress window as an upload of three files shows it, drawn over the dialog's picture
// where the window stands over the dialog.
QPixmap ProgressOverDialog(QWidget* dialog) {
    CProgressDlg progress;
    progress.m_onCancel = [] {};  // a batch's window, which offers Cancel
    progress.CreateAppModal();
    progress.SetWindowText("Upload files");
    progress.ShowStep(ProgressFileText(1, 3, "SCAN1.DAT"));
    progress.ShowBytes(1572864, 4194304, 11520);
    QApplication::processEvents();
    QWidget* window = progress.GetSafeHwnd();
    window->move(dialog->mapToGlobal(QPoint((dialog->width() - window->width()) / 2,
                                            (dialog->height() - window->height()) / 2)));
    QPixmap picture = dialog->grab();
    QPainter painter(&picture);
    painter.drawPixmap(dialog->mapFromGlobal(window->pos()), window->grab());
    painter.setPen(Qt::darkGray);
    painter.drawRect(
        QRect(dialog->mapFromGlobal(window->pos()), window->size()).adjusted(0, 0, -1, -1));
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: caddis_snapshot MAIN.png ABOUT.png PROGRESS.png\n");
        return 2;
    }
    QApplication application(argc, argv);
    CCaddisApp app;
    Enable3dControlsStatic();

    CCaddisDlg dlg;
    app.m_pMainWnd = &dlg;
    dlg.Create();
    QApplication::processEvents();
    const bool main_saved = dlg.GetSafeHwnd()->grab().save(QString::fromLocal8Bit(argv[1]));

    CAboutDlg about;
    about.Create();
    QApplication::processEvents();
    const bool about_saved = about.GetSafeHwnd()->grab().save(QString::fromLocal8Bit(argv[2]));
    about.DestroyWindow();

    const bool progress_saved =
        ProgressOverDialog(dlg.GetSafeHwnd()).save(QString::fromLocal8Bit(argv[3]));

    app.m_pMainWnd = nullptr;
    if (!main_saved || !about_saved || !progress_saved) {
        std::fprintf(stderr, "caddis_snapshot: cannot write the pictures\n");
        return 1;
    }
    return 0;
}
