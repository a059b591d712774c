// Device queries: the library's version, whether a PDC file or directory exists, and the
// information request, whose answer the dialog does not show.
#include <cstring>
#include <string>

#include "app/caddis_dlg.h"
#include "link_rt/link_rt.h"
#include "panels/format_text.h"

void CCaddisDlg::OnButDllVersion() {
    // Cleared first and read to at most 99 characters: a library that writes nothing, or no
    // zero byte, shows no stray bytes.
    char version[100];
    std::memset(version, 0, sizeof version);
    TX_GetDllVersion(version);
    AfxMessageBox(panels::FormatText("LINK_RT.dll Version: %.99s", version));
}

void CCaddisDlg::OnButFileExist() {
    const std::string path = GetDlgItem(IDC_FILE_PATH)->GetWindowText();
    if (Req_FileExist(path.c_str()) == LINK_RT_OK) {
        AfxMessageBox(panels::FormatText("The file \"%s\" has already existed.", path.c_str()));
    } else {
        AfxMessageBox(panels::FormatText("The file \"%s\" does not exist.", path.c_str()));
    }
}

void CCaddisDlg::OnButDirectoryExist() {
    const std::string path = GetDlgItem(IDC_DIR_PATH)->GetWindowText();
    if (Req_DirectoryExist(path.c_str()) == LINK_RT_OK) {
        AfxMessageBox(
            panels::FormatText("The directory \"%s\" has already existed.", path.c_str()));
    } else {
        AfxMessageBox(panels::FormatText("The directory \"%s\" does not exist.", path.c_str()));
    }
}

void CCaddisDlg::OnButPdcInfo() { Req_PDC_Info(0, 0, 0, 0, 0); }
