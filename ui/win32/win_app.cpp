// The application object's Win32 part: icons from the program's resources, the common controls
// started, and InitInstance run; the main dialog's modal loop is the system's own.
#include "ui/win_app.h"

#include "ui/win32/win32_api.h"

HICON CWinApp::LoadIcon(UINT id) const {
    // Shared: the system keeps the icon for the life of the program.
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                         IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

// The system draws the 3D look itself; the progress bar is a common control, started here.
BOOL Enable3dControlsStatic() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&controls);
}

int AfxWinMain(int, char**) {
    Enable3dControlsStatic();
    if (CWinApp* app = AfxGetApp()) app->InitInstance();
    return 0;
}
