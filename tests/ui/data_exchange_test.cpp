// The data exchange: the first exchange binds the members; the radio group is the run of radio
// buttons from the first one up to the next group, -1 when none is checked.
#include <gtest/gtest.h>

#include <QRadioButton>

#include "tests/ui_driver/qt_widgets.h"
#include "tests/ui/test_dialog.h"
#include "ui/win_app.h"

namespace {

// Creates the test dialog and compares its bound members with the Qt widgets found by control id,
// before and after clicks and data exchanges. UpdateData(FALSE) carries the members to the
// controls and UpdateData(TRUE) carries the controls back to the members. The tests call Create
// themselves, since some of them set or read a member while there is no window yet.
class DataExchange : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    bool Checked(int id) { return static_cast<QRadioButton*>(Control(dlg, id))->isChecked(); }

    // Declared before dlg, so the application object exists when the dialog is constructed and
    // outlives it.
    CWinApp app{"caddis"};
    TestDlg dlg;
};

TEST_F(DataExchange, FirstExchangeBindsTheMembersToTheTemplatesControls) {
    EXPECT_EQ(dlg.m_single.GetSafeHwnd(), nullptr);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.m_single.GetSafeHwnd(), Control(dlg, kSingleList));
    EXPECT_EQ(dlg.m_multi.GetSafeHwnd(), Control(dlg, kMultiList));
    EXPECT_TRUE(Checked(kRadioA));
    EXPECT_FALSE(Checked(kRadioB));
}

TEST_F(DataExchange, LoadingChecksThePositionAndSavingReadsItBack) {
    // Set before Create, so the exchange made during creation has to check position 1, kRadioB, in
    // place of the usual first button.
    dlg.m_radio = 1;
    ASSERT_TRUE(dlg.Create());
    EXPECT_FALSE(Checked(kRadioA));
    EXPECT_TRUE(Checked(kRadioB));
    Click(dlg, kRadioA);
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_radio, 0);
}

TEST_F(DataExchange, NeitherCheckedSavesMinusOne) {
    ASSERT_TRUE(dlg.Create());
    dlg.m_radio = -1;
    dlg.UpdateData(FALSE);
    EXPECT_FALSE(Checked(kRadioA));
    EXPECT_FALSE(Checked(kRadioB));
    // Overwrites the -1 set above; a save that left the member alone would otherwise pass
    // unnoticed.
    dlg.m_radio = 5;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_radio, -1);
}

TEST_F(DataExchange, ARadioButtonOfTheNextGroupIsNotPartOfIt) {
    ASSERT_TRUE(dlg.Create());
    Click(dlg, kRadioOther);
    EXPECT_TRUE(Checked(kRadioA));  // another group: A stays checked
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_radio, 0);
}

TEST_F(DataExchange, ClickingARadioButtonChecksItAndReportsTheClick) {
    ASSERT_TRUE(dlg.Create());
    Click(dlg, kRadioB);
    EXPECT_TRUE(Checked(kRadioB));
    EXPECT_FALSE(Checked(kRadioA));
    Click(dlg, kRadioB);  // already checked: still reported
    EXPECT_EQ(dlg.Routed(BN_CLICKED, kRadioB), 2);
}

TEST_F(DataExchange, DestroyingTheWindowUnbindsTheMembers) {
    ASSERT_TRUE(dlg.Create());
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_single.GetSafeHwnd(), nullptr);
    // The same object is created a second time, and its members must bind to the controls of the
    // new window.
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.m_single.GetSafeHwnd(), Control(dlg, kSingleList));
}

}  // namespace
