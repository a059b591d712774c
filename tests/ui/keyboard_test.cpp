// The keyboard and the window's own commands: Esc and the close box end the dialog as
// IDCANCEL; Enter presses the focused push button, else the default one; Tab passes over
// radio buttons; "&" mnemonics press their control; F1 reaches the application's help
// handler; the system-menu stand-in sends its commands through OnSysCommand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "tests/ui_driver/qt_widgets.h"
#include "tests/ui/test_dialog.h"
#include "ui/platform.h"
#include "ui/routing.h"
#include "ui/win_app.h"

namespace {

class HelpingApp : public CWinApp {
public:
    HelpingApp() : CWinApp("caddis") {}
    BOOL OnCmdMsg(UINT id) override {
        static const ui::RouteTable<CWinApp> kCommands = {{BN_CLICKED, ID_HELP, &CWinApp::OnHelp}};
        return ui::RouteCommand<CWinApp>(this, kCommands, BN_CLICKED, static_cast<int>(id));
    }
};

class Keyboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    void SetUp() override {
        ASSERT_TRUE(dlg.Create());
        ASSERT_TRUE(ActivateWindow(dlg));
    }
    void Focus(int id) {
        Control(dlg, id)->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), Control(dlg, id));
    }

    HelpingApp app;
    TestDlg dlg;
};

TEST_F(Keyboard, EscEndsAsCancel) {
    PressKey(nullptr, Qt::Key_Escape);
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

TEST_F(Keyboard, CloseBoxEndsAsCancel) {
    dlg.GetSafeHwnd()->close();
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

TEST_F(Keyboard, EnterOutsideAPushButtonPressesTheDefaultButton) {
    for (int id : {kEdit, kSingleList, kMultiList, kCombo, kRadioA}) {
        ASSERT_TRUE(dlg.Create());
        ASSERT_TRUE(ActivateWindow(dlg));
        Focus(id);
        PressKey(nullptr, Qt::Key_Return);
        EXPECT_EQ(dlg.GetEndResult(), IDCANCEL) << "focus on " << id;
        EXPECT_EQ(dlg.Routed(BN_CLICKED, kPush), 0);
    }
}

TEST_F(Keyboard, EnterOnAFocusedPushButtonPressesThatButton) {
    Focus(kPush);
    PressKey(nullptr, Qt::Key_Return);
    PressKey(nullptr, Qt::Key_Enter);
    EXPECT_EQ(dlg.Routed(BN_CLICKED, kPush), 2);
    EXPECT_EQ(dlg.GetEndResult(), -1);
    // And once the focus has moved on, Enter is the default button's again.
    Focus(kEdit);
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

TEST_F(Keyboard, TabNeverStopsOnARadioButton) {
    std::vector<QWidget*> visited;
    Focus(IDCANCEL);
    for (int i = 0; i < 12; ++i) {
        PressKey(nullptr, Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    for (QWidget* widget : visited) EXPECT_EQ(qobject_cast<QRadioButton*>(widget), nullptr);
    // A full round visits the enabled tab stops in template order.
    EXPECT_EQ(visited[0], Control(dlg, kCombo));
    EXPECT_EQ(visited[1], Control(dlg, kEdit));
    EXPECT_EQ(visited[4], Control(dlg, kPush));
    EXPECT_EQ(visited[5], Control(dlg, kUnroutedPush));  // the disabled one is passed over
    EXPECT_EQ(visited[6], Control(dlg, IDCANCEL));
}

TEST_F(Keyboard, MnemonicsPressTheirControls) {
    // The toolkit shows the press before it clicks, so each click arrives a moment later.
    PressKey(nullptr, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.Routed(BN_CLICKED, kRadioB) == 1; }, 5000));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Control(dlg, kRadioB))->isChecked());
    PressKey(nullptr, Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.Routed(BN_CLICKED, kPush) == 1; }, 5000));
    PressKey(nullptr, Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.GetEndResult() == IDCANCEL; }, 5000));
}

TEST_F(Keyboard, F1ReachesTheApplicationsHelpHandler) {
    int helps = 0;
    ui::ReplaceHelpViewer viewer([&helps] { ++helps; });
    for (int id : {kEdit, kSingleList, kPush}) {
        Focus(id);
        PressKey(nullptr, Qt::Key_F1);
    }
    PressKey(nullptr, Qt::Key_F1, Qt::ShiftModifier);  // F1 alone, without Shift, Ctrl or Alt
    EXPECT_EQ(helps, 3);
    EXPECT_EQ(dlg.GetEndResult(), -1);
}

TEST_F(Keyboard, RightClickOnTheBackgroundOpensTheSystemMenu) {
    const QPoint background = DialogBackground(dlg);
    ASSERT_EQ(dlg.GetSafeHwnd()->childAt(background), nullptr);
    EXPECT_EQ(RightClickMenu(dlg, background), (std::vector<std::string>{"&Close\tAlt+F4"}));
    EXPECT_EQ(dlg.GetEndResult(), -1);
    RightClickMenu(dlg, background, "&Close\tAlt+F4");
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

TEST_F(Keyboard, RightClickOnAControlOpensNothing) {
    const QPoint on_push = Control(dlg, kPush)->geometry().center();
    EXPECT_TRUE(RightClickMenu(dlg, on_push).empty());
}

TEST_F(Keyboard, SystemCommandsReachOnSysCommand) {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 0x0040, "&Extra");
    EXPECT_EQ(menu->GetMenuItemCount(), 3);
    EXPECT_EQ(menu->GetMenuItemID(1), 0u);
    EXPECT_EQ(dlg.GetSystemMenu(TRUE), nullptr);  // back to the window's own menu
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemCount(), 1);
    dlg.SendMessage(WM_SYSCOMMAND, 0x0040);  // unknown: the default handling ignores it
    EXPECT_EQ(dlg.GetEndResult(), -1);
    dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

}  // namespace
