#include "app/caddis_app.h"

#include "app/caddis_dlg.h"
#include "ui/routing.h"

namespace {

const ui::RouteTable<CWinApp> kAppCommands = {
    {BN_CLICKED, ID_HELP, &CWinApp::OnHelp},
};

}  // namespace

BOOL CCaddisApp::InitInstance() {
    AfxEnableControlContainer();
    Enable3dControlsStatic();

    CCaddisDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();  // IDOK, IDCANCEL and a failure all end the same way
    // Leaving destroys the dialog, which closes the link.
    return FALSE;
}

BOOL CCaddisApp::OnCmdMsg(UINT id) {
    return ui::RouteCommand<CWinApp>(this, kAppCommands, BN_CLICKED, static_cast<int>(id)) ? TRUE
                                                                                           : FALSE;
}
