// The main dialog as initialisation leaves it, and its keyboard.
#include "app/caddis_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>

#include <set>

#include "app/caddis_app.h"
#include "res/caddis_version.h"
#include "res/dialog_template.h"
#include "tests/ui_driver/qt_widgets.h"
#include "tests/fakes/link_rt_fake.h"
#include "tests/fakes/message_recorder.h"

namespace {

// Gives each test a newly created dialog that is not run modally, so a test can press keys and
// then read GetEndResult, which stays at -1 until something ends the dialog.
class MainDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    // The reset comes before Create, so link calls made during creation would still be in the
    // record when a test looks at it.
    void SetUp() override {
        linkfake::Reset();
        ASSERT_TRUE(dlg.Create());
    }
    // Enables the control first, because a disabled widget cannot take the keyboard focus and the
    // template leaves many of them disabled. The window has to be active as well, or
    // QApplication::focusWidget would not report the control.
    void Focus(int id) {
        ASSERT_TRUE(ActivateWindow(dlg));
        dlg.GetDlgItem(id)->EnableWindow(TRUE);
        Control(dlg, id)->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), Control(dlg, id));
    }

    CCaddisApp app;
    MessageRecorder messages;
    // The PC's "C:\" holds two folders, whatever this host's home holds.
    ui::ReplaceDirectoryLister drive{[](const std::string& pattern) {
        // Answers this one pattern and gives no listing for others. The entries are deliberately
        // mixed: a plain file between two folders, and the folders out of alphabetical order, so
        // that filtering and sorting both show in the list.
        if (pattern != "C:\\*.*") return std::optional<std::vector<FindData>>();
        return std::optional<std::vector<FindData>>({{FILE_ATTRIBUTE_DIRECTORY, "TEMP"},
                                                     {FILE_ATTRIBUTE_ARCHIVE, "ROOT.TXT"},
                                                     {FILE_ATTRIBUTE_DIRECTORY, "BACKUP"}});
    }};
    // Declared last, so it is constructed after the application, the recorder and the replaced
    // lister, and destroyed before them.
    CCaddisDlg dlg;
};

TEST_F(MainDialog, TitleCarriesTheVersion) {
    EXPECT_EQ(dlg.GetWindowText(), std::string("Caddis ") + kCaddisVersion);
}

TEST_F(MainDialog, TemplateDisablesTheTwentyTwoDeviceControls) {
    const int disabled[] = {IDC_SERIALNO,  IDC_CLOSE_PORT,  IDC_PDC_DIRS,   IDC_PDC_FILES,
                            IDC_REQ_DIR,   IDC_DIR_FOLDER,  IDC_DIR_FILE,   IDC_DOWNLOAD,
                            IDC_UPLOAD,    IDC_DELETE_FILE, IDC_PC_DIRS,    IDC_PC_FILES,
                            IDC_FORMAT_C,  IDC_FORMAT_D,    IDC_DEFRAG,     IDC_FIRMWARE,
                            IDC_SET_DATE,  IDC_FILE_PATH,   IDC_FILE_EXIST, IDC_DIR_PATH,
                            IDC_DIR_EXIST, IDC_PDC_INFO};
    for (int id : disabled) EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
    // What stays enabled is what can be used before a port is open: choosing and opening the port,
    // asking for the DLL version, and leaving.
    for (int id :
         {IDC_PORT_RS232, IDC_PORT_USB, IDC_COM_PORT, IDC_OPEN_PORT, IDC_DLL_VERSION, IDCANCEL}) {
        EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
    }
}

TEST_F(MainDialog, ComListHoldsNinePortsWithTheFirstSelected) {
    ASSERT_EQ(dlg.m_cbComPort.GetCount(), 9);
    for (int i = 0; i < 9; ++i) {
        std::string text;
        dlg.m_cbComPort.GetLBText(i, text);
        // List index and port number differ by one: index 0 reads "COM 1" and index 8 reads "COM
        // 9".
        EXPECT_EQ(text, "COM " + std::to_string(i + 1));
    }
    EXPECT_EQ(dlg.m_cbComPort.GetCurSel(), 0);
    EXPECT_EQ(dlg.GetDlgItem(IDC_COM_PORT)->GetWindowText(), "COM 1");
}

TEST_F(MainDialog, PathFieldsHoldTheDefaultPathsAndTheDeviceTextsAreEmpty) {
    EXPECT_EQ(dlg.GetDlgItem(IDC_FILE_PATH)->GetWindowText(), "c:\\data\\test.dat");
    EXPECT_EQ(dlg.GetDlgItem(IDC_DIR_PATH)->GetWindowText(), "c:\\data");
    for (int id : {IDC_USB_DEVICE, IDC_CRADLE_VERSION, IDC_SERIALNO_TEXT})
        EXPECT_EQ(dlg.GetDlgItem(id)->GetWindowText(), "") << id;
}

TEST_F(MainDialog, UsbTextsAreHiddenForRs232AndEverythingElseIsVisible) {
    const std::set<int> hidden = {IDC_USB_DEVICE, IDC_CRADLE_LABEL, IDC_CRADLE_VERSION};
    for (const auto& item : dlg.Template().items) {
        if (item.id > 0) {
            // count gives 1 for an id in the hidden set, so the expected visibility is false for
            // those three and true for the other ids.
            EXPECT_EQ(dlg.GetDlgItem(item.id)->IsWindowVisible(), !hidden.count(item.id))
                << item.id;
        }
    }
}

TEST_F(MainDialog, OnlyThePcFolderListIsFilledAndNoMessageIsShown) {
    // From the listing TEMP, ROOT.TXT, BACKUP the file is dropped and the two folders come out
    // sorted.
    EXPECT_EQ(ListItems(dlg, IDC_PC_DIRS), (std::vector<std::string>{"BACKUP", "TEMP"}));
    for (int id : {IDC_PC_FILES, IDC_PDC_DIRS, IDC_PDC_FILES})
        EXPECT_TRUE(ListItems(dlg, id).empty()) << id;
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_TRUE(linkfake::Calls().empty());  // starting touches no device
}

TEST_F(MainDialog, Rs232IsCheckedAndTheFocusIsOnTheComList) {
    EXPECT_EQ(dlg.m_nPortType, 0);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Control(dlg, IDC_PORT_RS232))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(Control(dlg, IDC_PORT_USB))->isChecked());
    // Asks the dialog rather than QApplication, since a window remembers which child has its focus
    // even while it is not the active window.
    EXPECT_EQ(dlg.GetSafeHwnd()->focusWidget(), Control(dlg, IDC_COM_PORT));
}

// The PC and PDC lists have members of the same kind, so a swapped binding would still compile and
// run; comparing each member's window with the control found by id catches it.
TEST_F(MainDialog, MembersAreBoundToTheirControls) {
    EXPECT_EQ(dlg.m_lbPcDirs.GetSafeHwnd(), Control(dlg, IDC_PC_DIRS));
    EXPECT_EQ(dlg.m_lbPcFiles.GetSafeHwnd(), Control(dlg, IDC_PC_FILES));
    EXPECT_EQ(dlg.m_lbPdcFiles.GetSafeHwnd(), Control(dlg, IDC_PDC_FILES));
    EXPECT_EQ(dlg.m_lbPdcDirs.GetSafeHwnd(), Control(dlg, IDC_PDC_DIRS));
    EXPECT_EQ(dlg.m_cbComPort.GetSafeHwnd(), Control(dlg, IDC_COM_PORT));
    EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon);
    EXPECT_EQ(dlg.GetIcon(FALSE), dlg.m_hIcon);
    EXPECT_EQ(dlg.OnQueryDragIcon(), dlg.m_hIcon);
    // The icon comparisons above would also hold if every handle were null, so the icon itself is
    // checked for being there and having content.
    ASSERT_NE(dlg.m_hIcon, nullptr);
    EXPECT_FALSE(dlg.m_hIcon->isNull());
}

TEST_F(MainDialog, EscEndsTheTool) {
    ASSERT_TRUE(ActivateWindow(dlg));
    PressKey(nullptr, Qt::Key_Escape);
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

// Enter on a control that is not a push button acts as Exit, whose id is IDCANCEL; the COM list
// counts among these too.
TEST_F(MainDialog, EnterInAnEditFieldOrAListPressesExit) {
    for (int id : {IDC_FILE_PATH, IDC_DIR_PATH, IDC_PDC_DIRS, IDC_PDC_FILES, IDC_PC_DIRS,
                   IDC_PC_FILES, IDC_COM_PORT}) {
        // The Enter of the previous round has ended the dialog, so each round starts from a new
        // Create.
        ASSERT_TRUE(dlg.Create());
        Focus(id);
        PressKey(nullptr, Qt::Key_Return);
        EXPECT_EQ(dlg.GetEndResult(), IDCANCEL) << "focus on " << id;
    }
    EXPECT_TRUE(linkfake::Calls().empty());  // nothing but Exit was pressed
}

// Goes through three buttons in one dialog: one that calls the link, one without a handler, and
// Exit. The order matters, because Exit ends the dialog; the first two must leave the result at
// -1.
TEST_F(MainDialog, EnterOnAFocusedPushButtonPressesThatButton) {
    Focus(IDC_DLL_VERSION);
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(dlg.GetEndResult(), -1);
    EXPECT_EQ(linkfake::Sequence(), (std::vector<linkfake::Fn>{linkfake::Fn::TX_GetDllVersion}));
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"LINK_RT.dll Version: link_rt fake"}));
    Focus(IDC_DIR_FILE);  // a button with no handler: pressing it does nothing at all
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(dlg.GetEndResult(), -1);
    // Still the one TX_GetDllVersion call from the first button, so the second press added none.
    EXPECT_EQ(linkfake::Calls().size(), 1u);
    Focus(IDCANCEL);
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

TEST_F(MainDialog, TabNeverStopsOnARadioButton) {
    for (const auto& item : dlg.Template().items) {
        // Tab skips disabled controls, so everything is enabled first; otherwise a radio button or
        // another stop could be missed just because of its state.
        if (item.id > 0) dlg.GetDlgItem(item.id)->EnableWindow(TRUE);
    }
    // Starting from Exit fixes where the round begins: round[0] is the stop reached by the first
    // Tab after it.
    Focus(IDCANCEL);
    std::vector<QWidget*> round;
    for (int i = 0; i < 40; ++i) {
        PressKey(nullptr, Qt::Key_Tab);
        round.push_back(QApplication::focusWidget());
        EXPECT_EQ(qobject_cast<QRadioButton*>(round.back()), nullptr) << "stop " << i;
    }
    // Template order: Exit is followed by Req_PDC_Info, then the round starts again.
    EXPECT_EQ(round[0], Control(dlg, IDC_PDC_INFO));
    EXPECT_EQ(round[1], Control(dlg, IDC_COM_PORT));
}

TEST_F(MainDialog, F1ReachesTheApplicationsHelpHandler) {
    int helps = 0;
    ui::ReplaceHelpViewer viewer([&helps] { ++helps; });
    ASSERT_TRUE(ActivateWindow(dlg));
    PressKey(nullptr, Qt::Key_F1);
    EXPECT_EQ(helps, 1);
    // Help is shown without ending the dialog.
    EXPECT_EQ(dlg.GetEndResult(), -1);
}

}  // namespace
