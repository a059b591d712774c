// Upload, download and delete: the paths passed, the batch rules and the refresh that follows.
#include "tests/panels/panel_fixture.h"

using linkfake::Fn;
namespace fs = std::filesystem;

namespace {

// Starts each test with files in the PC folder BACKUP and both PDC roots listed. Tests then
// normally call Browse to reach a known selection, toggle files, script the library's answers and
// only then click, because a click runs the whole batch and its refresh.
class Transfer : public LinkedPanelTest {
protected:
    void PreparePcDrive() override {
        MakeFile(PcFolder("BACKUP") / "TEST.DAT");
        MakeFile(PcFolder("BACKUP") / "NOTES.TXT");
        // Only a host that allows a backslash inside a name can hold one folder called A\B;
        // elsewhere the same call would create B inside A.
        if (kBackslashInHostNames) fs::create_directories(PcFolder("A\\B"));
    }
    void SetUp() override {
        // The base class has to set up first, since requesting the roots works through the dialog
        // and link it prepares.
        LinkedPanelTest::SetUp();
        RequestRoots(Listing::Directories({"DATA"}), Listing::Directories({"LOG"}));
    }
    // C:\DATA listed with these files, and the PC folder BACKUP selected.
    void Browse(const Listing& files) {
        linkfake::Reset();
        ListPdcDirectory("C:\\DATA", files);
        SelectPcFolder("BACKUP");
        // Listing the directory makes library calls of its own. Dropping them here, with the
        // messages and recorded waits, lets a test count from zero after Browse, even when it
        // calls Browse again in a loop.
        linkfake::Reset();
        messages.Clear();
        sleeps.clear();
    }
    // Gives one entry per recorded call, in call order. For the batch calls an entry is the number
    // of files followed by a zero-based index, such as {3, 0} to {3, 2} for three files.
    std::vector<std::vector<int>> CountsAndIndexes(Fn fn) const {
        std::vector<std::vector<int>> seen;
        for (const auto& call : linkfake::Calls(fn)) seen.push_back(call.ints);
        return seen;
    }
    // The position picks one text argument of each call: for an upload 0 is the PDC file and 1 the
    // PC file, for a download 0 is the PC file and 1 the PDC directory. A null argument shows up
    // as "<null>", so that it fails a comparison visibly.
    std::vector<std::string> Texts(Fn fn, std::size_t which) const {
        std::vector<std::string> seen;
        for (const auto& call : linkfake::Calls(fn))
            seen.push_back(call.texts.at(which).value_or("<null>"));
        return seen;
    }
};

// An upload goes from the PDC to the PC and names the file at both ends, while a download names
// its destination by directory only.
TEST_F(Transfer, PathsOfTheOperatorsExample) {
    Browse(Listing::Files({"TEST.DAT"}));
    TogglePdcFile("TEST.DAT");
    linkfake::Push(Fn::Req_UploadFile, {1});
    Click(dlg, IDC_UPLOAD);
    ASSERT_EQ(linkfake::Count(Fn::Req_UploadFile), 1);
    EXPECT_EQ(Texts(Fn::Req_UploadFile, 0), std::vector<std::string>{"C:\\DATA\\TEST.DAT"});
    EXPECT_EQ(Texts(Fn::Req_UploadFile, 1), std::vector<std::string>{"C:\\BACKUP\\TEST.DAT"});

    TogglePcFile("TEST.DAT");
    linkfake::Push(Fn::Req_DownloadFile, {1});
    // A download changes the PDC side, so the dialog lists C:\DATA again within the same click.
    // The answer has to be scripted beforehand.
    Listing::Files({"TEST.DAT"}).Script();
    Click(dlg, IDC_DOWNLOAD);
    EXPECT_EQ(Texts(Fn::Req_DownloadFile, 0), std::vector<std::string>{"C:\\BACKUP\\TEST.DAT"});
    EXPECT_EQ(Texts(Fn::Req_DownloadFile, 1), std::vector<std::string>{"C:\\DATA"});

    // The refresh after the download rebuilt this list without a selection, so the file is toggled
    // again before the delete.
    TogglePdcFile("TEST.DAT");
    linkfake::Push(Fn::Req_DeleteFile, {1});
    Listing::Files({"OTHER.DAT"}).Script();
    Click(dlg, IDC_DELETE_FILE);
    EXPECT_EQ(Texts(Fn::Req_DeleteFile, 0), std::vector<std::string>{"C:\\DATA\\TEST.DAT"});
    EXPECT_TRUE(messages.Texts().empty());
}

// The limit counts selected files and is inclusive: 100 go through and 101 are refused as a whole,
// not cut down to the first 100.
TEST_F(Transfer, HundredFilesAreHandledAndHundredAndOneRefused) {
    for (int n : {100, 101}) {
        SCOPED_TRACE(n);
        Listing many;
        // Starting at 1000 keeps the names equally long. With n = 100 the last entry is F1099,
        // which the dialog shows at the top, so the batch begins with it.
        for (int i = 0; i < n; ++i)
            many.bytes += linkfake::DirEntry("F" + std::to_string(1000 + i), "DAT", 0x20);
        many.count = n;
        Browse(many);
        for (int row = 0; row < n; ++row) driver::ClickListItem(dlg, IDC_PDC_FILES, row);
        // A default answers every call of the batch, where Push scripts a single result.
        linkfake::SetDefault(Fn::Req_UploadFile, {1});
        linkfake::SetDefault(Fn::Req_DeleteFile, {1});
        Click(dlg, IDC_UPLOAD);
        if (n == 100) {
            EXPECT_EQ(linkfake::Count(Fn::Req_UploadFile), 100);
            EXPECT_EQ(Texts(Fn::Req_UploadFile, 0).front(),
                      "C:\\DATA\\F1099.DAT");  // the top of the list
            EXPECT_TRUE(messages.Texts().empty());
        } else {
            // The size check runs before the first library call, so nothing is transferred or
            // deleted. Delete applies the same limit with the same message.
            EXPECT_TRUE(linkfake::Calls().empty());
            Click(dlg, IDC_DELETE_FILE);
            EXPECT_TRUE(linkfake::Calls().empty());
            EXPECT_EQ(messages.Texts(), (Items{"Too Many Files", "Too Many Files"}));
            EXPECT_TRUE(sleeps.empty());  // no refresh
            // The refusal leaves the selection alone, so the operator can deselect one file and
            // try again.
            EXPECT_EQ(dlg.m_lbPdcFiles.GetSelCount(), 101);
        }
    }
}

TEST_F(Transfer, ThreeFilesPassCountAndIndexTopFirst) {
    Browse(Listing::Files({"C.DAT", "B.DAT", "A.DAT"}));  // shown A, B, C from the top
    // The files are toggled as C, A, B, yet the calls go A, B, C: the batch follows the list from
    // the top, not the order of the clicks.
    for (const char* name : {"C.DAT", "A.DAT", "B.DAT"}) TogglePdcFile(name);
    linkfake::SetDefault(Fn::Req_UploadFile, {1});
    Click(dlg, IDC_UPLOAD);
    EXPECT_EQ(CountsAndIndexes(Fn::Req_UploadFile),
              (std::vector<std::vector<int>>{{3, 0}, {3, 1}, {3, 2}}));
    EXPECT_EQ(
        Texts(Fn::Req_UploadFile, 1),
        (std::vector<std::string>{"C:\\BACKUP\\A.DAT", "C:\\BACKUP\\B.DAT", "C:\\BACKUP\\C.DAT"}));

    SelectPcFolder("BACKUP");
    TogglePcFile("NOTES.TXT");
    TogglePcFile("TEST.DAT");
    linkfake::SetDefault(Fn::Req_DownloadFile, {1});
    Listing::Files({"A.DAT"}).Script();
    Click(dlg, IDC_DOWNLOAD);
    EXPECT_EQ(CountsAndIndexes(Fn::Req_DownloadFile),
              (std::vector<std::vector<int>>{{2, 0}, {2, 1}}));
}

// Covers an upload batch and then a delete batch, each with a first call that succeeds and a
// second that fails. The third file is never tried, but the refresh still runs because the first
// call has already changed something.
TEST_F(Transfer, FailedSecondCallStopsTheBatchAndStillRefreshes) {
    Browse(Listing::Files({"C.DAT", "B.DAT", "A.DAT"}));
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) TogglePdcFile(name);
    // The fake library writes no files, so the result of the first upload is put on disk by hand.
    // The dialog does not show it until it reads the folder again.
    MakeFile(PcFolder("BACKUP") / "A.DAT");  // what the first upload wrote
    linkfake::Push(Fn::Req_UploadFile, {1});
    linkfake::Push(Fn::Req_UploadFile, {LINK_RT_CONNECTION_FAIL});
    Click(dlg, IDC_UPLOAD);
    EXPECT_EQ(Texts(Fn::Req_UploadFile, 0),
              (std::vector<std::string>{"C:\\DATA\\A.DAT", "C:\\DATA\\B.DAT"}));
    ASSERT_EQ(messages.Texts(), Items{"Upload file fail."});
    // Each message keeps the lists as they stood when it appeared. A.DAT is missing there but
    // present in the list afterwards, which proves that the refresh follows the message.
    EXPECT_EQ(messages.At(0).Items(IDC_PC_FILES), (Items{"NOTES.TXT", "TEST.DAT"}));
    EXPECT_EQ(ListOf(IDC_PC_FILES), (Items{"A.DAT", "NOTES.TXT", "TEST.DAT"}));

    messages.Clear();
    // The upload left the three PDC files selected, so no toggling is needed. A.DAT is deleted,
    // the 0 for B.DAT counts as a failure, and C.DAT is not attempted.
    linkfake::Push(Fn::Req_DeleteFile, {1});
    linkfake::Push(Fn::Req_DeleteFile, {0});
    Listing::Files({"C.DAT", "B.DAT"}).Script();
    Click(dlg, IDC_DELETE_FILE);
    EXPECT_EQ(linkfake::Count(Fn::Req_DeleteFile), 2);
    ASSERT_EQ(messages.Texts(), Items{"Delete file \"C:\\DATA\\B.DAT\" fail."});
    EXPECT_EQ(messages.At(0).Items(IDC_PDC_FILES), (Items{"A.DAT", "B.DAT", "C.DAT"}));
    EXPECT_EQ(ListOf(IDC_PDC_FILES), (Items{"B.DAT", "C.DAT"}));
    // B.DAT and C.DAT are listed again, but the refresh leaves the buttons that act on PDC files
    // disabled.
    EXPECT_FALSE(Enabled(IDC_UPLOAD));
    EXPECT_FALSE(Enabled(IDC_DELETE_FILE));
    EXPECT_FALSE(Enabled(IDC_DIR_FILE));
}

// The three actions differ in how much of the result they show. Upload singles out only the
// invalid path, download also names a failed connection and prints other codes as numbers, and
// delete quotes the path without a reason.
TEST_F(Transfer, EachFailureShowsItsMessageBeforeTheRefresh) {
    const struct Case {
        int button;
        Fn fn;
        int result;
        const char* message;
    } cases[] = {
        {IDC_UPLOAD, Fn::Req_UploadFile, LINK_RT_INVALID_PATH, "Upload file fail. (Invalid Path)"},
        {IDC_UPLOAD, Fn::Req_UploadFile, LINK_RT_CONNECTION_FAIL, "Upload file fail."},
        {IDC_UPLOAD, Fn::Req_UploadFile, 0, "Upload file fail."},
        {IDC_DOWNLOAD, Fn::Req_DownloadFile, LINK_RT_INVALID_PATH,
         "Download file fail. (Invalid Path)"},
        {IDC_DOWNLOAD, Fn::Req_DownloadFile, LINK_RT_CONNECTION_FAIL,
         "Download file fail. (Connection Fail)"},
        {IDC_DOWNLOAD, Fn::Req_DownloadFile, LINK_RT_DISK_C_UNFORMATTED,
         "Download file fail. Error Code:1301"},
        {IDC_DOWNLOAD, Fn::Req_DownloadFile, -5, "Download file fail. Error Code:-5"},
        {IDC_DELETE_FILE, Fn::Req_DeleteFile, LINK_RT_NOT_FOUND,
         "Delete file \"C:\\DATA\\TEST.DAT\" fail."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Browse(Listing::Files({"TEST.DAT"}));
        if (c.button == IDC_DOWNLOAD)
            TogglePcFile("TEST.DAT");
        else
            TogglePdcFile("TEST.DAT");
        linkfake::Push(c.fn, {c.result});
        // An upload refreshes the PC list, which comes from the disk, so only download and delete
        // need a scripted PDC listing.
        if (c.button != IDC_UPLOAD) Listing::Files({"NEW.DAT"}).Script();
        Click(dlg, c.button);
        EXPECT_EQ(linkfake::Count(c.fn), 1);
        ASSERT_EQ(messages.Texts(), Items{c.message});
        // The message comes first; then the changed side is refreshed.
        if (c.button == IDC_UPLOAD) {
            // The wait of 500 belongs to the refresh of the PC side, so a single recorded wait
            // shows that it ran once, even after a failure.
            EXPECT_EQ(sleeps, std::vector<UINT>{500});
        } else {
            EXPECT_EQ(messages.At(0).Items(IDC_PDC_FILES), Items{"TEST.DAT"});
            EXPECT_EQ(ListOf(IDC_PDC_FILES), Items{"NEW.DAT"});
        }
        // Toggles the PC file back, so that the toggle in the next download case selects it
        // instead of clearing it.
        if (c.button == IDC_DOWNLOAD) TogglePcFile("TEST.DAT");
    }
}

// Browse is not used because it would select BACKUP. The missing folder is noticed before any
// library call, and no refresh follows.
TEST_F(Transfer, UploadWithoutAPcFolderMakesNoCall) {
    ListPdcDirectory("C:\\DATA", Listing::Files({"TEST.DAT"}));
    TogglePdcFile("TEST.DAT");
    linkfake::Reset();
    Click(dlg, IDC_UPLOAD);
    EXPECT_EQ(messages.Texts(), Items{"Please select a PC side folder"});
    EXPECT_TRUE(linkfake::Calls().empty());
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(ListOf(IDC_PC_FILES).empty());
}

TEST_F(Transfer, NoPdcDirectorySelectedMakesNoCall) {
    Browse(Listing::Files({"TEST.DAT"}));
    TogglePdcFile("TEST.DAT");
    TogglePcFile("TEST.DAT");
    // Listing the roots again leaves no directory selected; the file list and buttons stay.
    RequestRoots(Listing::Directories({"DATA"}), Listing::Directories({"LOG"}));
    linkfake::Reset();
    messages.Clear();
    // The buttons are still enabled, so the clicks reach their handlers and each handler has to
    // check for a directory itself. Download has its own wording for this.
    Click(dlg, IDC_UPLOAD);
    Click(dlg, IDC_DELETE_FILE);
    Click(dlg, IDC_DOWNLOAD);
    EXPECT_TRUE(linkfake::Calls().empty());
    EXPECT_EQ(messages.Texts(), (Items{"Please select a PDC side directory first",
                                       "Please select a PDC side directory first",
                                       "Please choose the destination path."}));
    EXPECT_EQ(ListOf(IDC_PDC_FILES), Items{"TEST.DAT"});
    EXPECT_TRUE(Enabled(IDC_UPLOAD));
    EXPECT_TRUE(sleeps.empty());
}

// A slash in a listed name would act as a separator in a path. The dialog refuses such a name
// itself, with the same text as for an invalid path reported by the library.
TEST_F(Transfer, NamesThatCannotBePartOfAPathNeverReachTheLibrary) {
    Browse(Listing::Of(
        {linkfake::DirEntry("OK", "DAT", 0x20), linkfake::DirEntry("A/B", "DAT", 0x20)}));
    TogglePdcFile("A/B.DAT");
    TogglePdcFile("OK.DAT");
    linkfake::SetDefault(Fn::Req_UploadFile, {1});
    linkfake::SetDefault(Fn::Req_DeleteFile, {1});
    Click(dlg, IDC_UPLOAD);
    // A/B.DAT stands above OK.DAT and is tried first. Its refusal ends the batch, which is why the
    // count is zero although OK.DAT is a usable name.
    EXPECT_EQ(messages.Texts(), Items{"Upload file fail. (Invalid Path)"});
    EXPECT_EQ(linkfake::Count(Fn::Req_UploadFile), 0);

    messages.Clear();
    // The failed delete still lists the directory again, so that call needs an answer even though
    // no delete request is made.
    Listing::Of({linkfake::DirEntry("A/B", "DAT", 0x20)}).Script();
    Click(dlg, IDC_DELETE_FILE);
    EXPECT_EQ(messages.Texts(), Items{"Delete file \"C:\\DATA\\A/B.DAT\" fail."});
    EXPECT_EQ(linkfake::Count(Fn::Req_DeleteFile), 0);
}

TEST_F(Transfer, PcFolderNameThatWouldReadAsTwoFoldersNeverReachesTheLibrary) {
    if (!kBackslashInHostNames) GTEST_SKIP() << "no folder of this host is named A\\B";
    Browse(Listing::Of({linkfake::DirEntry("A/B", "DAT", 0x20)}));
    SelectPcFolder("A\\B");
    TogglePdcFile("A/B.DAT");
    // Makes sure the click can reach the handler; with a disabled button the zero count below
    // would prove nothing.
    ASSERT_TRUE(Enabled(IDC_UPLOAD));
    Click(dlg, IDC_UPLOAD);
    EXPECT_EQ(messages.Texts(), Items{"Upload file fail. (Invalid Path)"});
    EXPECT_EQ(linkfake::Count(Fn::Req_UploadFile), 0);
}

TEST_F(Transfer, DeleteRefreshesAndDisablesThePdcButtons) {
    Browse(Listing::Files({"TEST.DAT", "KEEP.DAT"}));
    TogglePdcFile("TEST.DAT");
    linkfake::Push(Fn::Req_DeleteFile, {1});
    // Success with a data length of 0 stands for an empty directory. The refresh reports it with a
    // message, empties the list and leaves the buttons disabled.
    linkfake::Push(Fn::Req_DirDataLen, {1, 0});  // the directory is empty now
    Click(dlg, IDC_DELETE_FILE);
    EXPECT_EQ(messages.Texts(), Items{"No files in this path (OnButReqDirFolder)"});
    EXPECT_TRUE(ListOf(IDC_PDC_FILES).empty());
    EXPECT_FALSE(Enabled(IDC_UPLOAD));
    EXPECT_FALSE(Enabled(IDC_DELETE_FILE));
    EXPECT_FALSE(Enabled(IDC_DIR_FILE));
}

}  // namespace
