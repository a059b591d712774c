// The split of ui/ between its common part and a backend (ui/qt/ on Linux, ui/win32/ in the
// Windows tree; CMake adds one). The common part holds every rule that is the same on both:
// the routing, message decoding, initialisation data, the system-menu model, dialog units, the
// static-text rule, the platform stand-ins and the PC folder search.
//
// A backend defines what stands on the window system:
//   cwnd.h         CWnd, CListBox, CComboBox and CProgressCtrl's members (not CMenu)
//   dialog.h       CDialog's Show (the one show function), DestroyWindow, EndDialog,
//                  GetDlgItem, SetIcon, IsIconic, GetClientRect, EraseIconBackground;
//                  CPaintDC; DDX_Control and DDX_Radio; GetSystemMetrics (win_types.h); its
//                  own CDialog::State, which NewDialogState below hands over
//   win_app.h      CWinApp::LoadIcon, Enable3dControlsStatic, AfxWinMain
//   background_call.h  BackgroundCall
//   and the three functions below.
#pragma once

#include <string>

#include "ui/dialog.h"
#include "ui/win_types.h"

namespace ui::backend {

// A new dialog's State, with no window yet, and the deleter that destroys it.
CDialog::StatePtr NewDialogState();

// The message box AfxMessageBox shows when no stand-in is installed: a warning with one OK
// button, captioned with AfxGetAppName(), owned by the main dialog. Returns the button.
int ShowMessageBox(const std::string& text, UINT type, UINT help_id);

// The program's file name without its folder and extension ("caddis").
std::string ExecutableBaseName();

}  // namespace ui::backend
