// CCaddisDlg: the main dialog (template IDD_CADDIS_DIALOG) and the tool's only window. The frame
// lives in app/caddis_dlg.cpp (binding, routing, initialisation, system menu, icon, tear-down);
// the handlers the routing reaches are members too and live in panels/, one file per concern.
#pragma once

#include <string>

#include "ui/cwnd.h"
#include "ui/dialog.h"
#include "ui/platform.h"  // AfxMessageBox, Sleep and the directory search the handlers use
#include "res/resource.h"
#include "ui/routing.h"
#include "ui/win_app.h"

class CCaddisDlg : public CDialog {
public:
    explicit CCaddisDlg(CWnd* pParent = nullptr);
    // Closes the link, whether it is open or not.
    ~CCaddisDlg() override;

    // Dialog data, bound to the template's controls at the first exchange.
    CListBox m_lbPcDirs;    // IDC_PC_DIRS: folders under the PC's "C:\"
    CListBox m_lbPcFiles;   // IDC_PC_FILES: files of the selected PC folder
    CListBox m_lbPdcFiles;  // IDC_PDC_FILES: entries of the selected PDC directory
    CListBox m_lbPdcDirs;   // IDC_PDC_DIRS: entries of the roots of PDC drives C: and D:
    CComboBox m_cbComPort;  // IDC_COM_PORT: "COM 1" to "COM 9"
    int m_nPortType;        // radio group from IDC_PORT_RS232: 0 RS-232, 1 USB, -1 neither
    HICON m_hIcon;          // IDR_MAINFRAME

    // System commands 0x0010 to 0x001F open the About box; the rest get the default handling.
    void OnSysCommand(UINT nID, LPARAM lParam) override;
    // Minimised: the icon centred in the client area; otherwise the default painting.
    void OnPaint() override;
    HICON OnQueryDragIcon() override;

    // ---- Handlers (panels/) ---------------------------------------------------------------
    // Declarations of the handlers the routing table and OnInitDialog reach go here.
    // Connection panel (connection.cpp): port type, open, close, serial number.
    void OnRadioPortType();
    void OnButOpenPort();
    void OnButClosePort();
    void OnButSerialNum();
    // Device directory browser (pdc_browser.cpp).
    void OnButReqDir();
    void OnButReqDirFolder();
    void OnSelchangePdcDirs();
    void OnSelchangePdcFiles();
    // PC folder browser (pc_browser.cpp).
    void FillPcFolders();
    void FillPcFiles(const std::string& folder_path);
    void OnSelchangePcDirs();
    void OnSelchangePcFiles();
    std::string GetPcFolderPath();
    // File transfer (transfer.cpp).
    void OnButUploadFile();
    void OnButDownloadFile();
    void OnButDeleteFile();
    // Maintenance commands (commands.cpp).
    void OnButFormatDiskC();
    void OnButFormatDiskD();
    void OnButDefragDisk();
    void OnButFirmWare();
    void OnButSetDate();
    // Device queries (queries.cpp).
    void OnButDllVersion();
    void OnButFileExist();
    void OnButDirectoryExist();
    void OnButPdcInfo();
    // ---- end of handlers ------------------------------------------------------------------

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT notification, int id) override;

private:
    static const ui::RouteTable<CCaddisDlg> kRoutes;
};

// Where the minimised window's icon goes: centred in the client area, with signed division
// that truncates toward zero (a client 20 wide and an icon 32 wide give -5, not -6).
CPoint MinimisedIconPosition(const CRect& client, int icon_width, int icon_height);
