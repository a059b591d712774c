// The platform services and their stand-ins: the directory search over the PC's "C:\", Sleep,
// the string table and the real message box, owned by the main dialog.
#include "ui/platform.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/ui_driver/qt_widgets.h"
#include "tests/support/temp_root.h"
#include "tests/ui/test_dialog.h"
#include "ui/win_app.h"

namespace fs = std::filesystem;

namespace {

// Tests the platform functions both as they are, against a temporary directory, the string table
// and an actual QMessageBox, and with replacements for the directory search and for Sleep. PcDrive
// builds a small tree and names it in CADDIS_DRIVE_C, which makes it the "C:\" that ListPcFolder
// and FindFirstFile search; Names then picks the folders or the files out of a listing. The
// message box tests set up a ModalWatcher before they call AfxMessageBox, because the box is on
// screen only during that call.
std::vector<std::string> Names(const std::optional<std::vector<FindData>>& entries, bool folders) {
    std::vector<std::string> names;
    // value() throws when there is no listing, so the tests assert that there is one before they
    // come here.
    for (const FindData& entry : entries.value()) {
        // The masked attribute is first turned into a bool; compared directly with folders, a flag
        // value other than 1 would not match true.
        if (((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders)
            names.push_back(entry.cFileName);
    }
    return names;
}

class PcDrive : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "BACKUP" / "OLD");
        fs::create_directories(root / ".hidden");
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // on disk before anything is listed.
        std::ofstream(root / "BACKUP" / "TEST.DAT") << "x";
        std::ofstream(root / "ROOT.TXT") << "x";
        // The last argument replaces a value already in the environment, so the search stays
        // within the test's own tree.
        setenv("CADDIS_DRIVE_C", root.c_str(), 1);
    }
    // Later tests run in the same process and must not inherit a path whose directory is gone.
    void TearDown() override { unsetenv("CADDIS_DRIVE_C"); }
    caddis_test::TempRoot temp;
    // Initialised from temp, so it has to be declared after it.
    const fs::path root = temp.Path();
};

TEST_F(PcDrive, RootListsItsEntriesWithoutDotFolders) {
    const auto entries = ui::ListPcFolder("C:\\*.*");
    ASSERT_TRUE(entries);
    // ".hidden" is an ordinary folder and is listed; the entries left out at the root are "." and
    // "..".
    EXPECT_EQ(Names(entries, true), (std::vector<std::string>{".hidden", "BACKUP"}));
    EXPECT_EQ(Names(entries, false), (std::vector<std::string>{"ROOT.TXT"}));
}

TEST_F(PcDrive, AFolderListsDotFoldersFirstThenItsEntries) {
    const auto entries = ui::ListPcFolder("C:\\BACKUP\\*.*");
    ASSERT_TRUE(entries);
    EXPECT_EQ(Names(entries, true), (std::vector<std::string>{".", "..", "OLD"}));
    EXPECT_EQ(Names(entries, false), (std::vector<std::string>{"TEST.DAT"}));
}

// The user's links among the drive's folders lead on; one out of the drive or to nothing is
// not offered, so nothing is listed that the library would refuse.
TEST_F(PcDrive, LinksAreListedOnlyWhereTheyLeadInsideTheDrive) {
    // A second directory that does exist, so AWAY is left out for where it leads and not for a
    // missing target.
    const caddis_test::TempRoot outside;
    fs::create_directory_symlink(root / "BACKUP" / "OLD", root / "RECENT");
    fs::create_symlink(root / "ROOT.TXT", root / "SAME.TXT");
    fs::create_directory_symlink(outside.Path(), root / "AWAY");
    // The target would lie inside the drive but does not exist.
    fs::create_symlink(root / "MISSING.TXT", root / "BROKEN.TXT");
    const auto entries = ui::ListPcFolder("C:\\*.*");
    ASSERT_TRUE(entries);
    EXPECT_EQ(Names(entries, true), (std::vector<std::string>{".hidden", "BACKUP", "RECENT"}));
    EXPECT_EQ(Names(entries, false), (std::vector<std::string>{"ROOT.TXT", "SAME.TXT"}));
    EXPECT_TRUE(ui::ListPcFolder("C:\\RECENT\\*.*"));
    // A link that is not listed cannot be opened by naming it either.
    EXPECT_FALSE(ui::ListPcFolder("C:\\AWAY\\*.*"));
}

TEST_F(PcDrive, PatternsThatNameNoReadableFolderListNothing) {
    // In turn: a missing folder, a way out of the drive, a file used as a folder, another drive, a
    // pattern other than *.*, no pattern, an empty string and forward slashes. "*.DAT" is refused
    // although TEST.DAT would match it.
    for (const char* pattern :
         {"C:\\MISSING\\*.*", "C:\\..\\*.*", "C:\\BACKUP\\TEST.DAT\\*.*", "D:\\*.*",
          "C:\\BACKUP\\*.DAT", "C:\\BACKUP\\", "", "C:/BACKUP/*.*"}) {
        EXPECT_FALSE(ui::ListPcFolder(pattern)) << pattern;
    }
}

TEST_F(PcDrive, SearchWalksTheEntriesAndEndsWithFindClose) {
    FindData data;
    HANDLE search = FindFirstFile("C:\\BACKUP\\*.*", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // FindFirstFile has already delivered the first entry; a list that began empty would lack ".".
    std::vector<std::string> names{data.cFileName};
    while (FindNextFile(search, &data)) names.push_back(data.cFileName);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "OLD", "TEST.DAT"}));
    // Asking again past the end still answers FALSE, and the search stays open until FindClose.
    EXPECT_EQ(FindNextFile(search, &data), FALSE);
    EXPECT_EQ(FindClose(search), TRUE);
    EXPECT_EQ(FindClose(search), FALSE);  // already closed
    EXPECT_EQ(FindFirstFile("C:\\MISSING\\*.*", &data), INVALID_HANDLE_VALUE);
}

TEST(DirectoryLister, ReplacementAnswersTheSearchAndEmptyMeansNoMatch) {
    std::vector<std::string> patterns;
    // The function writes to patterns by reference; patterns is declared first and so outlives the
    // lister.
    ui::ReplaceDirectoryLister lister([&patterns](const std::string& pattern) {
        patterns.push_back(pattern);
        // An empty listing, unlike nullopt, means the folder was read and holds nothing.
        // FindFirstFile has to report no match for it all the same.
        if (pattern == "C:\\EMPTY\\*.*")
            return std::optional<std::vector<FindData>>(std::vector<FindData>{});
        return std::optional<std::vector<FindData>>({{FILE_ATTRIBUTE_ARCHIVE, "ONLY.TXT"}});
    });
    FindData data;
    HANDLE search = FindFirstFile("C:\\ANY\\*.*", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.cFileName, "ONLY.TXT");
    EXPECT_EQ(FindNextFile(search, &data), FALSE);
    FindClose(search);
    EXPECT_EQ(FindFirstFile("C:\\EMPTY\\*.*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(patterns, (std::vector<std::string>{"C:\\ANY\\*.*", "C:\\EMPTY\\*.*"}));
}

TEST(SleepStandIn, ReplacementSeesEachPause) {
    std::vector<UINT> pauses;
    {
        // The replacement lasts as long as this object. The 500 is recorded inside the block, and
        // the Sleep after it must add nothing to pauses.
        ui::ReplaceSleep sleep([&pauses](UINT ms) { pauses.push_back(ms); });
        Sleep(500);
    }
    Sleep(0);  // the real one again
    EXPECT_EQ(pauses, (std::vector<UINT>{500}));
}

TEST(StringTable, LoadsTheAboutItemAndNothingForOtherIds) {
    std::string text = "stale";
    EXPECT_EQ(AfxLoadString(IDS_ABOUTBOX, text), TRUE);
    EXPECT_EQ(text, "&About Caddis...");
    // A failed load empties the string, so the text loaded just before must be gone.
    EXPECT_EQ(AfxLoadString(57344, text), FALSE);  // no application title string
    EXPECT_EQ(text, "");
}

TEST(MessageBox, RealOneIsAWarningWithOneOkCaptionedWithTheProgramName) {
    TestApplication();
    CWinApp app;  // no name given: the executable's file name
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create());
    app.m_pMainWnd = &dlg;

    // Filled in while the box is up and compared once it has closed. The starting values differ
    // from the expected ones, so a box that was never seen fails the checks.
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QWidget* owner = nullptr;
    ModalWatcher watcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Leaves only the lambda when it fails, not the test.
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        owner = box->parentWidget();
    });
    EXPECT_EQ(AfxMessageBox("The file \"c:\\<data>\" does not exist."), IDOK);
    EXPECT_EQ(watcher.Seen(), 1);
    // The file name of the test executable: renaming that program changes the caption expected
    // here.
    EXPECT_EQ(caption, "ui_test");
    EXPECT_EQ(text, "The file \"c:\\<data>\" does not exist.");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(owner, dlg.GetSafeHwnd());
    // dlg is destroyed before app, being declared later, so the pointer is cleared before it can
    // dangle.
    app.m_pMainWnd = nullptr;
}

TEST(MessageBox, RealOneIsOwnedByTheMainDialogWhileAnotherModalWindowShows) {
    TestApplication();
    CWinApp app;
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create());
    app.m_pMainWnd = &dlg;
    TestDlg other(&dlg);  // as a progress window stands over the dialog
    ASSERT_TRUE(other.CreateAppModal());
    // Makes sure the other window is the active modal one; without that, the test could not tell
    // an owner chosen as the main dialog from one chosen as the active window.
    ASSERT_EQ(QApplication::activeModalWidget(), other.GetSafeHwnd());

    QWidget* owner = nullptr;
    ModalWatcher watcher([&](QWidget* modal) { owner = modal->parentWidget(); });
    AfxMessageBox("Upload file fail.");
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(owner, dlg.GetSafeHwnd());
    other.DestroyWindow();
    app.m_pMainWnd = nullptr;
}

}  // namespace
