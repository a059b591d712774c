// The PC folder browser: the folders directly under the PC's "C:\" and the files of the
// selected one. "C:\" is the host folder that pcdrive maps it to; the search goes through the
// toolkit's directory search, the pause through its Sleep, so tests can steer both. A refill's
// pause and search run off the GUI thread.
#include <cstdio>
#include <string>
#include <vector>

#include "app/caddis_dlg.h"
#include "panels/format_text.h"
#include "panels/path_text.h"
#include "ui/background_call.h"

namespace {

// The platform's path buffer: a pattern must fit in it with its zero byte.
constexpr int kMaxPath = 260;
// Files with longer names than this are not listed.
constexpr std::size_t kMaxListedName = 12;

// Calls take(entry) for each entry the search yields for folder_path; nothing when the pattern
// does not fit or the search cannot start.
template <class Take>
void SearchFolder(const std::string& folder_path, Take take) {
    char pattern[kMaxPath];
    const int length = std::snprintf(pattern, sizeof pattern, "%s*.*", folder_path.c_str());
    if (length < 0 || length >= kMaxPath) return;
    FindData found;
    HANDLE search = FindFirstFile(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        take(found);
    } while (FindNextFile(search, &found));
    FindClose(search);
}

bool IsDirectory(const FindData& entry) {
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void CCaddisDlg::FillPcFolders() {
    m_lbPcDirs.ResetContent();
    SearchFolder("C:\\", [this](const FindData& entry) {
        if (IsDirectory(entry) && entry.cFileName != "." && entry.cFileName != "..") {
            m_lbPcDirs.AddString(entry.cFileName);
        }
    });
}

void CCaddisDlg::FillPcFiles(const std::string& folder_path) {
    m_lbPcFiles.ResetContent();
    // The pause and the search run off the GUI thread: the dialog keeps painting meanwhile.
    std::vector<std::string> names;
    ui::RunInBackground([&] {
        Sleep(500);
        SearchFolder(folder_path, [&names](const FindData& entry) {
            if (!IsDirectory(entry) && entry.cFileName.size() <= kMaxListedName) {
                names.push_back(entry.cFileName);
            }
        });
        return 0;
    });
    for (const std::string& name : names) m_lbPcFiles.AddString(name);
}

void CCaddisDlg::OnSelchangePcDirs() {
    UpdateData(TRUE);
    if (m_lbPcDirs.GetCurSel() < 0) return;
    const std::string folder_path = GetPcFolderPath();
    // A folder name that is no single component is listed but never searched.
    if (!panels::IsPcFolderPath(folder_path)) {
        m_lbPcFiles.ResetContent();
        return;
    }
    FillPcFiles(folder_path);
}

std::string CCaddisDlg::GetPcFolderPath() {
    const int selected = m_lbPcDirs.GetCurSel();
    if (selected < 0) return {};
    std::string name;
    m_lbPcDirs.GetText(selected, name);
    return panels::FormatText("C:\\%s\\", name.c_str());
}

void CCaddisDlg::OnSelchangePcFiles() {
    UpdateData(TRUE);
    GetDlgItem(IDC_DOWNLOAD)->EnableWindow(m_lbPcFiles.GetSelCount() >= 1);
}
