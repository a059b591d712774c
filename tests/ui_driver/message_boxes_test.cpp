// The dialog driver's box recorder, one source for every backend's driver: it sees what the
// operator sees of each real message box AfxMessageBox shows (text, caption, icon), in order,
// and closes each with its one button so that AfxMessageBox returns; the toolkit's own dialogs
// showing meanwhile are not taken for boxes.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "tests/ui_driver/dialog_driver.h"
#include "ui/dialog.h"
#include "ui/platform.h"
#include "ui/win_app.h"

TEST(MessageBoxes, RecordEachRealBoxAndCloseIt) {
    driver::StartToolkit();
    CWinApp app("caddis");
    CDialog dialog(IDD_ABOUTBOX);
    ASSERT_TRUE(dialog.Create());
    app.m_pMainWnd = &dialog;
    CDialog over(IDD_PROGRESS, &dialog);  // a window of the toolkit's over the main one
    driver::MessageBoxes boxes;
    ASSERT_TRUE(over.CreateAppModal());

    EXPECT_EQ(AfxMessageBox("First"), IDOK);
    EXPECT_EQ(AfxMessageBox("Second \xE2\x9C\x93"), IDOK);

    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[0].text, "First");
    EXPECT_EQ(boxes.Seen()[1].text, "Second \xE2\x9C\x93");
    for (const auto& shown : boxes.Seen()) {
        EXPECT_EQ(shown.caption, "caddis");
        EXPECT_EQ(shown.icon, MB_ICONEXCLAMATION);
    }
    EXPECT_TRUE(driver::IsVisible(over.GetSafeHwnd())) << "the toolkit's window was closed";
    over.DestroyWindow();
    app.m_pMainWnd = nullptr;
}
