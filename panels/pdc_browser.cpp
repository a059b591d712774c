// The device directory browser: the roots of PDC drives C: and D: in the directory list, one
// PDC directory in the file list. Both lists take their items at the top, so they show them in
// the reverse of the device's order. The device calls run off the GUI thread, so the dialog
// keeps painting while a listing (a refresh after a batch or a format too) comes.
#include <algorithm>
#include <optional>
#include <string>

#include "app/caddis_dlg.h"
#include "link_rt/link_rt.h"
#include "panels/format_text.h"
#include "panels/listing_buffer.h"
#include "panels/off_gui_thread.h"

namespace {

// The text a record shows as: a directory with drive_prefix (the bare name when there is
// none), a file as name.ext; any other attribute is not listed. The fields need no zero byte:
// the precision stops the print at the field's end.
std::optional<std::string> EntryText(const char* record, const char* drive_prefix) {
    const char* name = record + LINK_RT_DIRENTRY_NAME;
    switch (static_cast<unsigned char>(record[LINK_RT_DIRENTRY_ATTRIBUTE])) {
        case 0x00:
        case LINK_RT_ATTRIBUTE_DIRECTORY:
            if (drive_prefix) return panels::FormatText("%s%.8s", drive_prefix, name);
            return panels::FormatText("%.8s", name);
        case LINK_RT_ATTRIBUTE_FILE:
            return panels::FormatText("%.8s.%.3s", name, record + LINK_RT_DIRENTRY_EXTENSION);
        default: return std::nullopt;
    }
}

// Inserts the text of each listed record at the top of list, in buffer order. A count beyond
// what the buffer holds reads only the whole records that fit.
void InsertEntries(CListBox& list, const char* buffer, int length, int count,
                   const char* drive_prefix) {
    const int records = std::min(count, length / LINK_RT_DIRENTRY_SIZE);
    for (int i = 0; i < records; ++i) {
        if (const auto text = EntryText(buffer + i * LINK_RT_DIRENTRY_SIZE, drive_prefix)) {
            list.InsertString(0, *text);
        }
    }
}

struct DriveRoot {
    const char* request;  // what the device is asked for
    const char* prefix;   // what its directories show in front of their names
};

// Drive D is asked in lower case; its items show upper case.
constexpr DriveRoot kDriveRoots[] = {{"C:\\", "C:\\"}, {"d:\\", "D:\\"}};

}  // namespace

void CCaddisDlg::OnButReqDir() {
    m_lbPdcDirs.ResetContent();
    for (const DriveRoot& drive : kDriveRoots) {
        int length = 0;
        const int result = panels::OffGuiThread(Req_DirDataLen, drive.request, &length);
        if (result == LINK_RT_DISK_C_UNFORMATTED) {
            AfxMessageBox("Disk C is unformat. (Req_DirDataLen)");
            continue;
        }
        if (result == LINK_RT_DISK_D_UNFORMATTED) {
            AfxMessageBox("Disk D is unformat. (Req_DirDataLen)");
            return;
        }
        if (result != LINK_RT_OK) {
            AfxMessageBox("Request Fail (Req_DirDataLen)");
            return;
        }
        if (length <= 0) {
            AfxMessageBox("No files in this path (OnButReqDir)");
            m_lbPdcDirs.ResetContent();
            return;
        }

        const panels::ListingBuffer buffer = panels::AllocateListing(length);
        if (!buffer) {
            AfxMessageBox("Request Fail (Req_Dir)");
            m_lbPdcDirs.ResetContent();
            return;
        }
        int count = 0;
        const int dir_result = panels::OffGuiThread(Req_Dir, buffer.get(), &count);
        if (dir_result == LINK_RT_DISK_UNFORMATTED) {
            AfxMessageBox("A disk is unformat. (Req_Dir)");
            m_lbPdcDirs.ResetContent();
            return;
        }
        if (dir_result != LINK_RT_OK) {
            AfxMessageBox("Request Fail (Req_Dir)");
            m_lbPdcDirs.ResetContent();
            return;
        }
        if (count <= 0) return;
        InsertEntries(m_lbPdcDirs, buffer.get(), length, count, drive.prefix);
    }
}

void CCaddisDlg::OnButReqDirFolder() {
    m_lbPdcFiles.ResetContent();
    const int selected = m_lbPdcDirs.GetCurSel();
    if (selected < 0) return;
    std::string path;
    m_lbPdcDirs.GetText(selected, path);

    int length = 0;
    if (panels::OffGuiThread(Req_DirDataLen, path.c_str(), &length) != LINK_RT_OK) {
        AfxMessageBox("Request Fail (Req_DirDataLen)");
        m_lbPdcFiles.ResetContent();
        return;
    }
    if (length <= 0) {
        AfxMessageBox("No files in this path (OnButReqDirFolder)");
        m_lbPdcFiles.ResetContent();
        return;
    }

    const panels::ListingBuffer buffer = panels::AllocateListing(length);
    int count = 0;
    if (!buffer || panels::OffGuiThread(Req_Dir, buffer.get(), &count) != LINK_RT_OK) {
        AfxMessageBox("Request Fail (Req_Dir)");
        m_lbPdcFiles.ResetContent();
        return;
    }
    if (count <= 0) {
        AfxMessageBox("No items in this path (OnButReqDirFolder)");
        m_lbPdcFiles.ResetContent();
        return;
    }
    InsertEntries(m_lbPdcFiles, buffer.get(), length, count, nullptr);
}

void CCaddisDlg::OnSelchangePdcDirs() {
    UpdateData(TRUE);
    GetDlgItem(IDC_DIR_FOLDER)->EnableWindow(m_lbPdcDirs.GetCurSel() >= 0);
}

void CCaddisDlg::OnSelchangePdcFiles() {
    UpdateData(TRUE);
    if (m_lbPdcFiles.GetSelCount() >= 1) {
        GetDlgItem(IDC_UPLOAD)->EnableWindow(TRUE);
        GetDlgItem(IDC_DELETE_FILE)->EnableWindow(TRUE);
    } else {
        GetDlgItem(IDC_UPLOAD)->EnableWindow(FALSE);
        GetDlgItem(IDC_DELETE_FILE)->EnableWindow(FALSE);
        GetDlgItem(IDC_DIR_FILE)->EnableWindow(FALSE);
    }
}
