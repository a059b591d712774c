/*
 * Shows how far a running operation has come and passes on one request to stop it. The owner calls
 * ShowStep when a step begins and ShowBytes as its data moves. Once OnCancel has set m_cancelling,
 * both leave the rate text alone, so "Cancelling..." stays visible.
 */
#include "app/progress_dlg.h"

#include <algorithm>

#include "app/progress_text.h"
#include "res/resource.h"

namespace {

constexpr int kBarSteps = 1000;  // the bar's range: fine enough, and far from int's limits

}  // namespace

CProgressDlg::CProgressDlg(CWnd* pParent) : CDialog(IDD_PROGRESS, pParent) {}

void CProgressDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS_BAR, m_bar);
}

BOOL CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_onCancel) GetDlgItem(IDCANCEL)->ShowWindow(SW_HIDE);
    return TRUE;
}

void CProgressDlg::ShowStep(const std::string& text) {
    GetDlgItem(IDC_PROGRESS_STEP)->SetWindowText(text);
    GetDlgItem(IDC_PROGRESS_BYTES)->SetWindowText("");
    if (!m_cancelling) GetDlgItem(IDC_PROGRESS_RATE)->SetWindowText("");
    m_bar.SetMarquee(TRUE);
}

void CProgressDlg::ShowBytes(std::uint64_t done, std::uint64_t total, double bytes_per_second) {
    if (total == 0) return;  // nothing to measure against: the bar stays busy
    m_bar.SetRange32(0, kBarSteps);
    // done is capped at total, so the position never passes the end of the range: 1572864 of
    // 4194304 gives 375.
    m_bar.SetPos(static_cast<int>(static_cast<double>(std::min(done, total)) * kBarSteps /
                                  static_cast<double>(total)));
    GetDlgItem(IDC_PROGRESS_BYTES)->SetWindowText(ProgressBytesText(done, total));
    if (!m_cancelling)
        GetDlgItem(IDC_PROGRESS_RATE)
            ->SetWindowText(ProgressRateText(done, total, bytes_per_second));
}

void CProgressDlg::OnCancel() {
    if (!m_onCancel || m_cancelling) return;
    // Set before the callback runs, so a further request returns above even if it comes while
    // m_onCancel is still at work.
    m_cancelling = true;
    GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
    GetDlgItem(IDC_PROGRESS_RATE)->SetWindowText("Cancelling...");
    m_onCancel();
}
