// The About box: the icon, "Caddis Version: " and the version text, the owner notice and OK.
#pragma once

#include "ui/dialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

protected:
    void DoDataExchange(CDataExchange* pDX) override;  // binds nothing
    BOOL OnInitDialog() override;
};
