// caddis_snapshot MAIN.png ABOUT.png: renders the main dialog as it starts and the About box
// into two pictures (scripts/screenshot runs it under Xvfb for docs/). It links the scripted
// link library, so the pictures never depend on a device.
#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

#include "about_dlg.h"
#include "caddis_app.h"
#include "caddis_dlg.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: caddis_snapshot MAIN.png ABOUT.png\n");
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

    app.m_pMainWnd = nullptr;
    if (!main_saved || !about_saved) {
        std::fprintf(stderr, "caddis_snapshot: cannot write the pictures\n");
        return 1;
    }
    return 0;
}
