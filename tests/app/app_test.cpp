// The application object runs the main dialog modally and ends the program with it.
#include "app/caddis_app.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app/caddis_dlg.h"
#include "res/caddis_version.h"
#include "tests/ui_driver/qt_widgets.h"
#include "tests/fakes/link_rt_fake.h"
#include "tests/fakes/message_recorder.h"

namespace {

// InitInstance does not return until the modal dialog has ended, so the title and the main window
// are captured from the watcher's callback while the dialog is still up, and checked afterwards.
TEST(Application, RunsTheDialogModallyAndReturnsFalseOnceItEnds) {
    TestApplication();
    linkfake::Reset();
    MessageRecorder messages;
    ui::ReplaceDirectoryLister drive(
        [](const std::string&) { return std::optional<std::vector<FindData>>(); });
    CCaddisApp app;
    std::string title;
    bool was_main_window = false;
    // Starts as TRUE so that the FALSE expected below can only come from InitInstance.
    BOOL result = TRUE;
    {
        ModalWatcher watcher([&](QWidget* modal) {
            title = modal->windowTitle().toStdString();
            was_main_window = AfxGetMainWnd() && AfxGetMainWnd()->GetSafeHwnd() == modal;
        });
        result = app.InitInstance();
        EXPECT_EQ(watcher.Seen(), 1);
    }
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(title, std::string("Caddis ") + kCaddisVersion);
    EXPECT_TRUE(was_main_window);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);  // the dialog is gone
    // The single call is the close made when the dialog is torn down.
    EXPECT_EQ(linkfake::Sequence(), (std::vector<linkfake::Fn>{linkfake::Fn::TX_ClosePort}));
}

TEST(Application, HelpCommandGoesToTheStandardHelpHandler) {
    CCaddisApp app;
    int helps = 0;
    ui::ReplaceHelpViewer viewer([&helps] { ++helps; });
    EXPECT_EQ(app.OnCmdMsg(ID_HELP), TRUE);
    // A dialog button's command is not the application's to handle: it reports FALSE and the help
    // count stays at 1.
    EXPECT_EQ(app.OnCmdMsg(IDC_OPEN_PORT), FALSE);
    EXPECT_EQ(helps, 1);
}

TEST(Application, DisplayNameIsTheExecutablesFileName) {
    CCaddisApp app;
    // Holds only while the test executable is itself named app_test.
    EXPECT_EQ(AfxGetAppName(), "app_test");
}

}  // namespace
