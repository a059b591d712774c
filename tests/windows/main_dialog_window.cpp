/*
 * Makes the toolkit's application object and the main dialog once, on first use, and hands out the
 * dialog's window handle.
 */
#include "tests/windows/main_dialog_window.h"

#include "app/caddis_app.h"
#include "app/caddis_dlg.h"

namespace wine_test {

HWND MainDialogWindow() {
    static CWinApp app("caddis");
    static const bool controls = Enable3dControlsStatic() != FALSE;
    static CCaddisDlg dialog;
    (void)controls;
    if (!dialog.GetSafeHwnd()) dialog.Create();
    return dialog.GetSafeHwnd();
}

}  // namespace wine_test
