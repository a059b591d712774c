// The application object: starts the main dialog modally and ends the program when it ends.
#pragma once

#include "ui/win_app.h"

class CCaddisApp : public CWinApp {
public:
    CCaddisApp() = default;

    // Switches on the control container and the 3D look, runs CCaddisDlg modally as the main
    // window and returns FALSE, so that the program ends with the dialog.
    BOOL InitInstance() override;
    // Command table: ID_HELP goes to the standard help handler, CWinApp::OnHelp.
    BOOL OnCmdMsg(UINT id) override;
};
