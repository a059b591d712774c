// The folders under the PC's "C:\" (a temporary folder here) and the files of the selected one.
#include <fstream>

#include "tests/panels/panel_fixture.h"

namespace fs = std::filesystem;

namespace {

class PcBrowser : public LinkedPanelTest {
protected:
    void PreparePcDrive() override {
        // GONE exists while the dialog starts, so it gets a row; a test removes it from the disk
        // later.
        for (const char* folder : {"BACKUP", "data", ".hidden", "EMPTY", "GONE", "LONGNAMES", "A"})
            fs::create_directories(PcFolder(folder));
        if (kBackslashInHostNames) fs::create_directories(PcFolder("A\\B"));
        MakeFile(PcFolder("ROOTFILE.TXT"));
        // The names lie on both sides of the limit of 12 characters, dot included: ABCDEFGH.TXT
        // has 12 and is listed, ABCDEFGHI.TXT has 13 and is not.
        for (const char* file :
             {"README.TXT", "DATA", "LONGFILENAME.TXT", "ABCDEFGH.TXT", "ABCDEFGHI.TXT"})
            MakeFile(PcFolder("BACKUP") / file);
        fs::create_directories(PcFolder("BACKUP") / "OLD");
        MakeFile(PcFolder("LONGNAMES") / "THIRTEEN.CHRS");
        // A real file inside A\B: if the folder named "A\B" were read as a path, this file would
        // turn up in the list.
        MakeFile(PcFolder("A") / "B" / "X.TXT");
        // The prefix takes 3 characters, the name 254 and the pattern's end 4, which makes 261.
        // The file inside shows that an empty list is due to the length, not to an empty folder.
        MakeFile(PcFolder(kLongFolder) / "X.TXT");
    }
    // "C:\" + this + "\*.*" does not fit in 260 characters.
    const std::string kLongFolder = std::string(254, 'L');
};

TEST_F(PcBrowser, FolderListHoldsOnlyTheFoldersUnderTheRoot) {
    Items folders{".hidden", "A", "BACKUP", "data", "EMPTY", "GONE", kLongFolder, "LONGNAMES"};
    // Index 2 is the place right after ".hidden" and "A". The order ignores case, which is why
    // "data" stands between BACKUP and EMPTY.
    if (kBackslashInHostNames) folders.insert(folders.begin() + 2, "A\\B");
    EXPECT_EQ(ListOf(IDC_PC_DIRS), folders);
}

TEST_F(PcBrowser, FileListHoldsShortFileNamesOnlyAfterAPause) {
    SelectPcFolder("BACKUP");
    EXPECT_EQ(ListOf(IDC_PC_FILES), (Items{"ABCDEFGH.TXT", "DATA", "README.TXT"}));
    EXPECT_EQ(sleeps, std::vector<UINT>{500});
    EXPECT_EQ(dlg.GetPcFolderPath(), "C:\\BACKUP\\");
}

TEST_F(PcBrowser, FoldersWithNothingListableGiveAnEmptyListSilently) {
    fs::remove_all(PcFolder("GONE"));
    for (const char* folder : {"EMPTY", "LONGNAMES", "GONE"}) {
        // Filling the list first proves that the next selection empties it.
        SelectPcFolder("BACKUP");
        ASSERT_FALSE(ListOf(IDC_PC_FILES).empty());
        SelectPcFolder(folder);
        EXPECT_TRUE(ListOf(IDC_PC_FILES).empty()) << folder;
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(PcBrowser, PatternThatDoesNotFitListsNothing) {
    std::vector<std::string> patterns;
    ui::ReplaceDirectoryLister lister([&](const std::string& pattern) {
        patterns.push_back(pattern);
        return ui::ListPcFolder(pattern);
    });
    SelectPcFolder("BACKUP");
    SelectPcFolder(kLongFolder);
    EXPECT_TRUE(ListOf(IDC_PC_FILES).empty());
    // The long folder left no pattern: it is turned down before the lister is called, not listed
    // and found empty.
    EXPECT_EQ(patterns, std::vector<std::string>{"C:\\BACKUP\\*.*"});
}

TEST_F(PcBrowser, FolderNameThatIsNoSingleComponentNeverBecomesAPath) {
    // "A\B" would read as the folder B inside A.
    if (!kBackslashInHostNames) GTEST_SKIP() << "no folder of this host is named A\\B";
    std::vector<std::string> patterns;
    ui::ReplaceDirectoryLister lister([&](const std::string& pattern) {
        patterns.push_back(pattern);
        return ui::ListPcFolder(pattern);
    });
    SelectPcFolder("A\\B");
    EXPECT_TRUE(ListOf(IDC_PC_FILES).empty());
    // The name is refused before any lookup.
    EXPECT_TRUE(patterns.empty());
}

TEST_F(PcBrowser, FolderPathIsEmptyUntilAFolderIsSelected) {
    EXPECT_EQ(dlg.GetPcFolderPath(), "");
    SelectPcFolder("data");
    EXPECT_EQ(dlg.GetPcFolderPath(), "C:\\data\\");
}

TEST_F(PcBrowser, DownloadFollowsTheFileSelectionAlone) {
    SelectPcFolder("BACKUP");
    EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
    TogglePcFile("DATA");
    EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
    TogglePcFile("DATA");
    EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
    TogglePcFile("README.TXT");
    // Another folder refills the list, with nothing selected, and leaves the button alone.
    SelectPcFolder("LONGNAMES");
    EXPECT_TRUE(ListOf(IDC_PC_FILES).empty());
    // The button follows clicks in the file list; emptying the list by a refill does not count as
    // one.
    EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
    // Closing the link leaves it alone too.
    Click(dlg, IDC_CLOSE_PORT);
    EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
}

}  // namespace
