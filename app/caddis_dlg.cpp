#include "caddis_dlg.h"

#include "about_dlg.h"
#include "caddis_version.h"
#include "link_rt.h"
#include "platform.h"
#include "win_app.h"

// System command, paint and drag-icon messages reach the overrides of OnSysCommand, OnPaint
// and OnQueryDragIcon; this table holds the control notifications, in routing order.
const ui::RouteTable<CCaddisDlg> CCaddisDlg::kRoutes = {
    // ---- Routing rows (panels/) -----------------------------------------------------------
    // ---- end of routing rows --------------------------------------------------------------
};

CCaddisDlg::CCaddisDlg(CWnd* pParent) : CDialog(IDD_CADDIS_DIALOG, pParent) {
    m_nPortType = 0;
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CCaddisDlg::~CCaddisDlg() { TX_ClosePort(); }

void CCaddisDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PC_DIRS, m_lbPcDirs);
    DDX_Control(pDX, IDC_PC_FILES, m_lbPcFiles);
    DDX_Control(pDX, IDC_PDC_FILES, m_lbPdcFiles);
    DDX_Control(pDX, IDC_PDC_DIRS, m_lbPdcDirs);
    DDX_Control(pDX, IDC_COM_PORT, m_cbComPort);
    DDX_Radio(pDX, IDC_PORT_RS232, m_nPortType);
}

BOOL CCaddisDlg::OnCmdMsg(UINT notification, int id) {
    return ui::RouteCommand(this, kRoutes, notification, id) ? TRUE : FALSE;
}

BOOL CCaddisDlg::OnInitDialog() {
    CDialog::OnInitDialog();  // fills the COM list, binds the members, checks RS-232

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        std::string strAboutMenu;
        AfxLoadString(IDS_ABOUTBOX, strAboutMenu);
        if (!strAboutMenu.empty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    std::string title;
    GetWindowText(title);
    SetWindowText(title + " " + kCaddisVersion);

    m_cbComPort.SetCurSel(0);

    // ---- Initialisation calls (panels/), in this order: -----------------------------------
    // OnSelchangePdcDirs, FillPcFolders, OnSelchangePdcFiles, OnSelchangePcFiles
    // ---- end of initialisation calls ------------------------------------------------------

    GetDlgItem(IDC_FILE_PATH)->SetWindowText("c:\\data\\test.dat");
    GetDlgItem(IDC_DIR_PATH)->SetWindowText("c:\\data");

    // ---- Last initialisation call (panels/): OnRadioPortType ------------------------------
    // ---- end of last initialisation call --------------------------------------------------

    return TRUE;  // the focus goes to the first tab stop, the COM list
}

void CCaddisDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

CPoint MinimisedIconPosition(const CRect& client, int icon_width, int icon_height) {
    return {(client.Width() - icon_width + 1) / 2, (client.Height() - icon_height + 1) / 2};
}

void CCaddisDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const CPoint at = MinimisedIconPosition(rect, cxIcon, cyIcon);
        dc.DrawIcon(at.x, at.y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HICON CCaddisDlg::OnQueryDragIcon() { return m_hIcon; }
