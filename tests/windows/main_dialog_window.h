// The main dialog of the tool, made in this test program by the toolkit (CCaddisDlg::Create),
// for tests that look at its window with the system's own calls. Kept apart from <windows.h>:
// the toolkit's headers and the system's name some functions alike.
#pragma once

#include "ui/win32/handles.h"

namespace wine_test {

// The dialog's window, made and shown at the first call; it lives as long as the program.
HWND MainDialogWindow();

}  // namespace wine_test
