/*
 * Fills the About box as it opens: the base class sets up the dialog first, then the version text
 * goes into its control.
 */
#include "app/about_dlg.h"

#include <cstdio>

#include "res/caddis_version.h"
#include "res/resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    char text[64];
    std::snprintf(text, sizeof text, "Caddis Version: %s", kCaddisVersion);
    GetDlgItem(IDC_VERSION_TEXT)->SetWindowText(text);
    return TRUE;
}
