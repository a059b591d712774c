/*
 * Runs the frame of the main dialog. The constructor sets the starting port type and loads the
 * icon; the base OnInitDialog then binds the controls through DoDataExchange, and only after that
 * may the start-up code fill the lists and texts. From there on, control notifications go through
 * OnCmdMsg and kRoutes to the member handlers, while system commands and painting arrive at their
 * own overrides. Destroying the dialog closes the port, so the link lasts no longer than the
 * dialog object.
 */
#include "app/caddis_dlg.h"

#include "app/about_dlg.h"
#include "link_rt/link_rt.h"
#include "res/caddis_version.h"
#include "ui/platform.h"
#include "ui/win_app.h"

// System command, paint and drag-icon messages reach the overrides of OnSysCommand, OnPaint
// and OnQueryDragIcon; this table holds the control notifications, in routing order.
const ui::RouteTable<CCaddisDlg> CCaddisDlg::kRoutes = {
    // ---- Routing rows (panels/) -----------------------------------------------------------
    {BN_CLICKED, IDC_OPEN_PORT, &CCaddisDlg::OnButOpenPort},
    {BN_CLICKED, IDC_CLOSE_PORT, &CCaddisDlg::OnButClosePort},
    {BN_CLICKED, IDC_DLL_VERSION, &CCaddisDlg::OnButDllVersion},
    {BN_CLICKED, IDC_REQ_DIR, &CCaddisDlg::OnButReqDir},
    {BN_CLICKED, IDC_DIR_FOLDER, &CCaddisDlg::OnButReqDirFolder},
    {LBN_SELCHANGE, IDC_PDC_DIRS, &CCaddisDlg::OnSelchangePdcDirs},
    {BN_CLICKED, IDC_UPLOAD, &CCaddisDlg::OnButUploadFile},
    {LBN_SELCHANGE, IDC_PDC_FILES, &CCaddisDlg::OnSelchangePdcFiles},
    {BN_CLICKED, IDC_DOWNLOAD, &CCaddisDlg::OnButDownloadFile},
    {LBN_SELCHANGE, IDC_PC_FILES, &CCaddisDlg::OnSelchangePcFiles},
    {LBN_SELCHANGE, IDC_PC_DIRS, &CCaddisDlg::OnSelchangePcDirs},
    {BN_CLICKED, IDC_DELETE_FILE, &CCaddisDlg::OnButDeleteFile},
    {BN_CLICKED, IDC_FORMAT_C, &CCaddisDlg::OnButFormatDiskC},
    {BN_CLICKED, IDC_FORMAT_D, &CCaddisDlg::OnButFormatDiskD},
    {BN_CLICKED, IDC_DEFRAG, &CCaddisDlg::OnButDefragDisk},
    {BN_CLICKED, IDC_FILE_EXIST, &CCaddisDlg::OnButFileExist},
    {BN_CLICKED, IDC_DIR_EXIST, &CCaddisDlg::OnButDirectoryExist},
    {BN_CLICKED, IDC_FIRMWARE, &CCaddisDlg::OnButFirmWare},
    {BN_CLICKED, IDC_SET_DATE, &CCaddisDlg::OnButSetDate},
    {BN_CLICKED, IDC_SERIALNO, &CCaddisDlg::OnButSerialNum},
    {BN_CLICKED, IDC_PDC_INFO, &CCaddisDlg::OnButPdcInfo},
    {BN_CLICKED, IDC_PORT_RS232, &CCaddisDlg::OnRadioPortType},
    {BN_CLICKED, IDC_PORT_USB, &CCaddisDlg::OnRadioPortType},
    // ---- end of routing rows --------------------------------------------------------------
};

CCaddisDlg::CCaddisDlg(CWnd* pParent) : CDialog(IDD_CADDIS_DIALOG, pParent) {
    // Must be set before the first exchange, which carries it to the radio group.
    m_nPortType = 0;
    // Goes through the application object, which must exist before this dialog is constructed.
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

    // FALSE asks for the window's own copy of the system menu, which may be changed; TRUE would
    // put the default menu back.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        std::string strAboutMenu;
        AfxLoadString(IDS_ABOUTBOX, strAboutMenu);
        // Without a text the separator is left out too, so the menu gets neither a nameless item
        // nor a stray line.
        if (!strAboutMenu.empty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    // TRUE sets the large icon and FALSE the small one; both come from the same handle.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    std::string title;
    GetWindowText(title);
    // Appends to the title already in place, so this must run once per window: a second run would
    // add the version again.
    SetWindowText(title + " " + kCaddisVersion);

    m_cbComPort.SetCurSel(0);

    // ---- Initialisation calls (panels/), in this order: -----------------------------------
    // OnSelchangePdcDirs, FillPcFolders, OnSelchangePdcFiles, OnSelchangePcFiles
    OnSelchangePdcDirs();
    FillPcFolders();
    // The selection handlers are called directly here, without waiting for a notification from
    // their lists.
    OnSelchangePdcFiles();
    OnSelchangePcFiles();
    // ---- end of initialisation calls ------------------------------------------------------

    GetDlgItem(IDC_FILE_PATH)->SetWindowText("c:\\data\\test.dat");
    GetDlgItem(IDC_DIR_PATH)->SetWindowText("c:\\data");

    // ---- Last initialisation call (panels/): OnRadioPortType ------------------------------
    OnRadioPortType();
    // ---- end of last initialisation call --------------------------------------------------

    return TRUE;  // the focus goes to the first tab stop, the COM list
}

void CCaddisDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows keeps the low four bits of a system command for itself, so they are masked off
    // before comparing. IDM_ABOUTBOX must therefore have them clear, or it would never match.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

// The + 1 rounds an odd positive gap up: a client 37 wide and an icon 32 wide give (37 - 32 + 1) /
// 2 = 3.
CPoint MinimisedIconPosition(const CRect& client, int icon_width, int icon_height) {
    return {(client.Width() - icon_width + 1) / 2, (client.Height() - icon_height + 1) / 2};
}

void CCaddisDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        // The background is erased before the icon is drawn; the other way round, the erasing
        // would paint over the icon.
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
