// The progress window (template IDD_PROGRESS): over the main dialog while a long operation
// runs, it says which step runs (a file of a batch, a format), how many bytes have moved, how
// fast and how long is left; without bytes the bar runs busy. Cancel, Esc and the close box
// ask once for the operation to stop; the window stays until its owner takes it away. An
// operation that cannot be stopped gets a window without Cancel, whose Esc and close box do
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/cwnd.h"
#include "ui/dialog.h"

class CProgressDlg : public CDialog {
public:
    explicit CProgressDlg(CWnd* pParent = nullptr);

    // What asking to stop does; called on the GUI thread, at most once. Set before the window
    // is made; left empty, the window offers no Cancel.
    std::function<void()> m_onCancel;

    // A new step: its text, a busy bar, no figures.
    void ShowStep(const std::string& text);
    // Where the step's bytes stand; bytes_per_second 0 while not yet measured.
    void ShowBytes(std::uint64_t done, std::uint64_t total, double bytes_per_second);
    bool IsCancelling() const { return m_cancelling; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

private:
    CProgressCtrl m_bar;
    bool m_cancelling = false;
};
