// File transfer: upload (PDC to PC), download (PC to PDC) and delete, one library call per
// selected file, top of the list first, stopping at the first failure or at the operator's
// Cancel in the progress window. The window goes with the batch's last call; the list the batch
// changed is refreshed afterwards.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/caddis_dlg.h"
#include "app/progress_text.h"
#include "link_rt/link_rt.h"
#include "panels/format_text.h"
#include "panels/operation_progress.h"
#include "panels/path_text.h"

namespace {

constexpr int kMaxBatch = 100;

// Upload and delete join a file onto the selected PDC directory; without one there is no path.
constexpr const char* kChoosePdcDirectory = "Please select a PDC side directory first";

struct Batch {
    int count = 0;                           // n, passed with every transfer call
    std::array<int, kMaxBatch> positions{};  // list positions, top first
};

// The start every batch shares: nothing selected does nothing; more than 100 are refused; and
// with no PDC directory selected there is no PDC side to the paths.
std::optional<Batch> StartBatch(const CListBox& files, const CListBox& pdc_dirs,
                                const char* no_directory) {
    Batch batch;
    const int selected = files.GetSelCount();
    if (selected < 1) return std::nullopt;
    if (selected > kMaxBatch) {
        AfxMessageBox("Too Many Files");
        return std::nullopt;
    }
    batch.count = files.GetSelItems(selected, batch.positions.data());
    if (pdc_dirs.GetCurSel() < 0) {
        AfxMessageBox(no_directory);
        return std::nullopt;
    }
    return batch;
}

std::string ItemText(const CListBox& list, int index) {
    std::string text;
    list.GetText(index, text);
    return text;
}

// One file of a batch: its call in the batch's window, or LINK_RT_INVALID_PATH without a call
// when its paths do not hold.
int RunFile(panels::OperationProgress& progress, const Batch& batch, int index,
            const std::string& name, bool paths_hold, const std::function<int()>& call) {
    return paths_hold ? progress.Run(ProgressFileText(index, batch.count, name), call)
                      : LINK_RT_INVALID_PATH;
}

}  // namespace

void CCaddisDlg::OnButUploadFile() {
    const std::optional<Batch> batch = StartBatch(m_lbPdcFiles, m_lbPdcDirs, kChoosePdcDirectory);
    if (!batch) return;
    {
        panels::OperationProgress progress("Upload files");
        for (int i = 0; i < batch->count; ++i) {
            const std::string name = ItemText(m_lbPdcFiles, batch->positions[i]);
            const std::string pc_folder = GetPcFolderPath();
            if (pc_folder.empty()) {
                AfxMessageBox("Please select a PC side folder");
                return;
            }
            const std::string pc_file = panels::FormatText("%s%s", pc_folder.c_str(), name.c_str());
            const std::string pdc_dir = ItemText(m_lbPdcDirs, m_lbPdcDirs.GetCurSel());
            const std::string pdc_file =
                panels::FormatText("%s\\%s", pdc_dir.c_str(), name.c_str());

            const bool paths_hold = panels::IsFileName(name) && panels::IsPathText(pdc_dir) &&
                                    panels::IsPcFolderPath(pc_folder);
            const int result = RunFile(progress, *batch, i, name, paths_hold, [&] {
                return Req_UploadFile(pdc_file.c_str(), pc_file.c_str(), batch->count, i);
            });
            if (result == LINK_RT_OK) continue;
            if (result == LINK_RT_CANCELLED) {
                AfxMessageBox("Upload file cancelled.");
            } else {
                AfxMessageBox(result == LINK_RT_INVALID_PATH ? "Upload file fail. (Invalid Path)"
                                                             : "Upload file fail.");
            }
            break;
        }
    }  // the progress window goes with the last call, before the refresh
    OnSelchangePcDirs();
}

void CCaddisDlg::OnButDownloadFile() {
    const std::optional<Batch> batch =
        StartBatch(m_lbPcFiles, m_lbPdcDirs, "Please choose the destination path.");
    if (!batch) return;
    {
        panels::OperationProgress progress("Download files");
        for (int i = 0; i < batch->count; ++i) {
            const std::string name = ItemText(m_lbPcFiles, batch->positions[i]);
            const std::string pc_folder = GetPcFolderPath();
            const std::string pc_file = panels::FormatText("%s%s", pc_folder.c_str(), name.c_str());
            const std::string pdc_dir = ItemText(m_lbPdcDirs, m_lbPdcDirs.GetCurSel());

            const bool paths_hold = panels::IsFileName(name) && panels::IsPcFolderPath(pc_folder) &&
                                    panels::IsPathText(pdc_dir);
            const int result = RunFile(progress, *batch, i, name, paths_hold, [&] {
                return Req_DownloadFile(pc_file.c_str(), pdc_dir.c_str(), batch->count, i);
            });
            if (result == LINK_RT_OK) continue;
            if (result == LINK_RT_CANCELLED) {
                AfxMessageBox("Download file cancelled.");
            } else if (result == LINK_RT_INVALID_PATH) {
                AfxMessageBox("Download file fail. (Invalid Path)");
            } else if (result == LINK_RT_CONNECTION_FAIL) {
                AfxMessageBox("Download file fail. (Connection Fail)");
            } else {
                AfxMessageBox(panels::FormatText("Download file fail. Error Code:%d", result));
            }
            break;
        }
    }  // the progress window goes with the last call, before the refresh
    OnButReqDirFolder();
}

void CCaddisDlg::OnButDeleteFile() {
    const std::optional<Batch> batch = StartBatch(m_lbPdcFiles, m_lbPdcDirs, kChoosePdcDirectory);
    if (!batch) return;
    {
        panels::OperationProgress progress("Delete files");
        for (int i = 0; i < batch->count; ++i) {
            const std::string name = ItemText(m_lbPdcFiles, batch->positions[i]);
            const std::string pdc_dir = ItemText(m_lbPdcDirs, m_lbPdcDirs.GetCurSel());
            const std::string pdc_file =
                panels::FormatText("%s\\%s", pdc_dir.c_str(), name.c_str());

            const bool path_holds = panels::IsFileName(name) && panels::IsPathText(pdc_dir);
            const int result = RunFile(progress, *batch, i, name, path_holds,
                                       [&] { return Req_DeleteFile(pdc_file.c_str()); });
            if (result == LINK_RT_OK) continue;
            if (result == LINK_RT_CANCELLED) {
                AfxMessageBox("Delete file cancelled.");
            } else {
                AfxMessageBox(panels::FormatText("Delete file \"%s\" fail.", pdc_file.c_str()));
            }
            break;
        }
    }  // the progress window goes with the last call, before the refresh
    OnButReqDirFolder();
    OnSelchangePdcFiles();
}
