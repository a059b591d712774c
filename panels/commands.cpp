// Maintenance commands: one library call each, one message for its outcome. A format and a
// firmware upgrade run with the progress window; the device carries either out once it has the
// request, so the window offers no Cancel and the call runs to its end. A defragmentation runs
// off the GUI thread too, without a window. A format is followed by a fresh listing of both
// drives' roots, after its message has been closed.
#include "app/caddis_dlg.h"
#include "link_rt/link_rt.h"
#include "panels/format_text.h"
#include "panels/off_gui_thread.h"
#include "panels/operation_progress.h"

#include <string>

namespace {

// A format of one drive: its window, then one message that repeats the window's step.
void FormatDisk(char drive) {
    const std::string step = std::string("Formatting the disk ") + drive + " drive";
    const std::string root = std::string(1, drive) + ":\\";
    const int result = panels::RunToTheEnd(std::string("Format disk ") + drive, step,
                                           [&] { return Req_FormatDisk(root.c_str()); });
    AfxMessageBox(step + (result == LINK_RT_OK ? " succeeds." : " failed."));
}

}  // namespace

void CCaddisDlg::OnButFormatDiskC() {
    FormatDisk('C');
    OnButReqDir();
}

void CCaddisDlg::OnButFormatDiskD() {
    FormatDisk('D');
    OnButReqDir();
}

void CCaddisDlg::OnButDefragDisk() {
    if (panels::OffGuiThread(Req_DefragDisk, "D:\\") == LINK_RT_OK) {
        AfxMessageBox("Defrag the disk D drive succeeds.");
    } else {
        AfxMessageBox("Defrag the disk D drive failed.");
    }
}

void CCaddisDlg::OnButFirmWare() {
    const int result = panels::RunToTheEnd("Firmware upgrade", "Upgrading the firmware",
                                           [] { return Req_FirmWare(0, 0); });
    if (result == LINK_RT_OK) {
        AfxMessageBox("The firmware is upgraded successfully.");
    } else {
        AfxMessageBox(
            panels::FormatText("The firmware upgrading and failing. \n(Error Code: %d)", result));
    }
}

void CCaddisDlg::OnButSetDate() {
    if (Req_SetDate(0) == LINK_RT_OK) {
        AfxMessageBox("Set date and time successfully");
    } else {
        AfxMessageBox("It sets for PDC date and time to fail");
    }
}
