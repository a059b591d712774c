// The frame's own behaviour: the system menu and its About item, the About box, the
// minimised icon's place and the tear-down's TX_ClosePort.
#include "app/caddis_dlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QFontDatabase>

#include "app/about_dlg.h"
#include "app/caddis_app.h"
#include "res/caddis_version.h"
#include "tests/ui_driver/qt_widgets.h"
#include "tests/fakes/link_rt_fake.h"
#include "tests/fakes/message_recorder.h"

namespace {

// Holds no dialog of its own: the tests build theirs, because some must change what is in place
// before Create and others check what happens when the dialog is destroyed.
class Frame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    void SetUp() override { linkfake::Reset(); }

    CCaddisApp app;
    MessageRecorder messages;
    // The PC folder list stays empty: these tests are about the frame.
    ui::ReplaceDirectoryLister drive{
        [](const std::string&) { return std::optional<std::vector<FindData>>(); }};
};

// What an About box shows, read while it is open.
struct AboutSeen {
    std::string title, version, ok;
};

// Copies the texts out, so they can be checked after the box is gone. The version label is
// recognised by its control id, kept in the caddisId property. If there were several push buttons,
// the last one found would give the ok text.
AboutSeen ReadAbout(QWidget* modal) {
    AboutSeen seen{modal->windowTitle().toStdString(), {}, {}};
    for (auto* label : modal->findChildren<QLabel*>()) {
        if (label->property("caddisId").toInt() == IDC_VERSION_TEXT)
            seen.version = label->text().toStdString();
    }
    for (auto* button : modal->findChildren<QPushButton*>()) seen.ok = button->text().toStdString();
    return seen;
}

TEST_F(Frame, SystemMenuEndsWithASeparatorAndTheAboutItem) {
    CCaddisDlg dlg;
    ASSERT_TRUE(dlg.Create());
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_EQ(menu->GetMenuItemCount(), 3);
    EXPECT_EQ(menu->GetMenuItemID(0), SC_CLOSE);
    // A separator is recognised by its flag, not by an id.
    EXPECT_TRUE(menu->ItemAt(1)->flags & MF_SEPARATOR);
    EXPECT_EQ(menu->GetMenuItemID(2), static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_EQ(menu->ItemAt(2)->text, "&About Caddis...");
    // The menu a user gets by right-clicking must match the system menu's own items, with "-"
    // standing for the separator.
    EXPECT_EQ(RightClickMenu(dlg, DialogBackground(dlg)),
              (std::vector<std::string>{"&Close\tAlt+F4", "-", "&About Caddis..."}));
}

TEST_F(Frame, MissingOrEmptyAboutStringAddsNeitherSeparatorNorItem) {
    for (const auto& loaded : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // Replaced before Create, since the menu is extended while the dialog is being created. A
        // string that cannot be loaded and one that loads empty must both leave only the Close
        // item.
        ui::ReplaceStringLoader strings([&loaded](UINT) { return loaded; });
        CCaddisDlg dlg;
        ASSERT_TRUE(dlg.Create());
        ASSERT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemCount(), 1);
        EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemID(0), SC_CLOSE);
    }
}

TEST_F(Frame, AboutItemOpensTheAboutBox) {
    CCaddisDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // InitInstance does not run here, so the test names the main window itself.
    app.m_pMainWnd = &dlg;
    std::vector<AboutSeen> seen;
    QWidget* owner = nullptr;
    {
        ModalWatcher watcher([&](QWidget* modal) {
            seen.push_back(ReadAbout(modal));
            owner = modal->parentWidget();
        });
        RightClickMenu(dlg, DialogBackground(dlg), "&About Caddis...");
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "About Caddis");
    EXPECT_EQ(seen[0].version, std::string("Caddis Version: ") + kCaddisVersion);
    EXPECT_EQ(seen[0].ok, "確定");
    EXPECT_EQ(owner, dlg.GetSafeHwnd());  // owned by the main dialog
    EXPECT_EQ(dlg.GetEndResult(), -1);
    // The application outlives this local dialog, so the pointer is cleared before the dialog is
    // destroyed.
    app.m_pMainWnd = nullptr;
}

// The low four bits of a system command do not count: 0x0013 and 0x001F both mask with 0xFFF0 to
// 0x0010, while 0x000F gives 0 and 0x0020 stays as it is.
TEST_F(Frame, SystemCommands0x10To0x1FOpenTheAboutBoxAndNoOthers) {
    CCaddisDlg dlg;
    ASSERT_TRUE(dlg.Create());
    struct Case {
        UINT command;
        int boxes;
    };
    const Case cases[] = {{0x0010, 1}, {0x0013, 1},  {0x001F, 1},     {0x0020, 0},
                          {0x000F, 0}, {SC_MOVE, 0}, {SC_MINIMIZE, 0}};
    for (const Case& c : cases) {
        // A new watcher for each case, so its count covers that command alone.
        ModalWatcher watcher;
        dlg.SendMessage(WM_SYSCOMMAND, c.command);
        EXPECT_EQ(watcher.Seen(), c.boxes) << std::hex << c.command;
    }
    EXPECT_EQ(dlg.GetEndResult(), -1);
    // Sent last, because it ends the dialog.
    dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

TEST_F(Frame, AboutBoxReplacesTheTemplatesVersionLine) {
    CAboutDlg about;
    ASSERT_TRUE(about.Create());
    EXPECT_EQ(about.GetDlgItem(IDC_VERSION_TEXT)->GetWindowText(),
              std::string("Caddis Version: ") + kCaddisVersion);
    EXPECT_EQ(about.GetWindowText(), "About Caddis");
    Click(about, IDOK);
    EXPECT_EQ(about.GetEndResult(), IDOK);
    EXPECT_TRUE(linkfake::Calls().empty());
}

// The caption is 確定, which needs a font covering Traditional Chinese to be drawn properly;
// comparing the text alone would not notice a missing one.
TEST_F(Frame, TheOkCaptionHasAFontThatShowsIt) {
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::TraditionalChinese).isEmpty());
}

// The expected values follow (client - icon + 1) / 2 in integer arithmetic: 37 gives 6 / 2 = 3, 30
// gives -1 / 2 = 0, and 20 gives -11 / 2 = -5. Rounding down instead would give -1 and -6 for the
// last two.
TEST(MinimisedIcon, CentredWithDivisionTruncatingTowardZero) {
    struct Case {
        int client;
        int at;
    };
    const Case cases[] = {{32, 0}, {37, 3}, {30, 0}, {20, -5}, {33, 1}, {0, -15}};
    for (const Case& c : cases) {
        EXPECT_EQ(MinimisedIconPosition(CRect{0, 0, c.client, c.client}, 32, 32),
                  (CPoint{c.at, c.at}))
            << c.client;
    }
    // Width and height are handled separately and the rectangle's origin does not enter: 37 wide
    // gives (37 - 32 + 1) / 2 = 3, 20 high gives (20 - 16 + 1) / 2 = 2.
    EXPECT_EQ(MinimisedIconPosition(CRect{10, 20, 47, 40}, 32, 16), (CPoint{3, 2}));
}

TEST_F(Frame, TearDownClosesTheLinkOnceWhetherOrNotItWasOpened) {
    {
        CCaddisDlg dlg;
        ASSERT_TRUE(dlg.Create());
        Click(dlg, IDCANCEL);
        // Exit only ends the dialog; the link is closed when the object is destroyed at the end of
        // this scope.
        EXPECT_EQ(linkfake::Count(linkfake::Fn::TX_ClosePort), 0);
    }
    EXPECT_EQ(linkfake::Sequence(), (std::vector<linkfake::Fn>{linkfake::Fn::TX_ClosePort}));
    linkfake::Reset();
    linkfake::SetDefault(linkfake::Fn::TX_ClosePort, {2000});  // a failure is ignored
    { CCaddisDlg never_shown; }
    // Even a dialog that was never created closes the link once, and the failing result brings up
    // no message.
    EXPECT_EQ(linkfake::Count(linkfake::Fn::TX_ClosePort), 1);
    EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace
