// Listing the roots of drives C: and D: and one PDC directory; the PDC lists' selections.
#include <limits>

#include "panels/listing_buffer.h"
#include "tests/panels/panel_fixture.h"

using linkfake::Fn;

namespace {

class PdcBrowser : public LinkedPanelTest {
protected:
    // The paths come in the order of the length calls, counted from the last reset of the fake. A
    // null path shows as "<null>" so that a comparison fails readably instead of throwing.
    std::vector<std::string> PathsAsked() const {
        std::vector<std::string> paths;
        for (const auto& call : linkfake::Calls(Fn::Req_DirDataLen))
            paths.push_back(call.texts.at(0).value_or("<null>"));
        return paths;
    }
};

// A buffer the machine cannot give.
panels::ListingBuffer NoMemory(std::size_t) { return nullptr; }

TEST_F(PdcBrowser, RootsListDriveDAboveDriveCInReverseOrder) {
    RequestRoots(Listing::Directories({"A", "B", "C"}), Listing::Directories({"D1", "D2"}));
    // The expected rows are what inserting each record at the top gives: A, B, C and then D1, D2
    // end up as D2, D1, C, B, A.
    EXPECT_EQ(ListOf(IDC_PDC_DIRS), (Items{"D:\\D2", "D:\\D1", "C:\\C", "C:\\B", "C:\\A"}));
    EXPECT_EQ(PathsAsked(), (std::vector<std::string>{"C:\\", "d:\\"}));
    // The sequence begins with TX_OpenPort because the fixture opened the link and nothing has
    // reset the fake since.
    EXPECT_EQ(linkfake::Sequence(),
              (std::vector<Fn>{Fn::TX_OpenPort, Fn::Req_DirDataLen, Fn::Req_Dir, Fn::Req_DirDataLen,
                               Fn::Req_Dir}));
    EXPECT_TRUE(messages.Texts().empty());
}

// Attributes are matched as whole values, not bit by bit: 0x10 and 0x00 show as a directory with
// its drive and without its extension, 0x20 as NAME.EXT without a drive. 0x21, 0x30 and 0x08 are
// left out, although 0x30 contains both the directory and the file bit.
TEST_F(PdcBrowser, RecordsShowByTheirAttribute) {
    RequestRoots(
        Listing::Of({linkfake::DirEntry("ZERO", "", 0x00),
                     linkfake::DirEntry("CONFIG", "INI", 0x20),
                     linkfake::DirEntry("ARCH", "X", 0x21), linkfake::DirEntry("ODD", "", 0x30),
                     linkfake::DirEntry("LONGNAME", "TXT", 0x10),
                     linkfake::DirEntry("EIGHTCHR", "DAT", 0x20)}),
        Listing::Of({linkfake::DirEntry("VOL", "", 0x08)}));
    // An 8-character name has no zero byte: it ends at its field, before the extension.
    EXPECT_EQ(ListOf(IDC_PDC_DIRS),
              (Items{"EIGHTCHR.DAT", "C:\\LONGNAME", "CONFIG.INI", "C:\\ZERO"}));
}

// What is left in the list depends on the step that fails on drive D. A failed length call keeps
// drive C's rows, while a length of 0 or a failed listing empties the list. On drive C, the code
// for an unformatted C still goes on to D, but the code for an unformatted D ends the request.
TEST_F(PdcBrowser, ReqDirFailuresShowTheirMessageBeforeTheListChanges) {
    const Listing a = Listing::Directories({"A"});
    const Listing d1 = Listing::Directories({"D1"});
    const struct Case {
        const char* what;
        std::vector<linkfake::Answer> data_len;  // drive C, then drive D
        std::vector<linkfake::Answer> dir;
        std::vector<std::string> messages;
        Items when_shown;  // the list as the (last) message appeared
        Items after;
        int dirs_asked;
    } cases[] = {
        {"C unformatted goes on with D",
         {{LINK_RT_DISK_C_UNFORMATTED}, {1, d1.Length()}},
         {{1, 1, d1.bytes}},
         {"Disk C is unformat. (Req_DirDataLen)"},
         {},
         {"D:\\D1"},
         2},
        {"D unformatted keeps C",
         {{1, a.Length()}, {LINK_RT_DISK_D_UNFORMATTED}},
         {{1, 1, a.bytes}},
         {"Disk D is unformat. (Req_DirDataLen)"},
         {"C:\\A"},
         {"C:\\A"},
         2},
        {"1302 on drive C ends at once",
         {{LINK_RT_DISK_D_UNFORMATTED}},
         {},
         {"Disk D is unformat. (Req_DirDataLen)"},
         {},
         {},
         1},
        {"other length failure keeps C",
         {{1, a.Length()}, {LINK_RT_CONNECTION_FAIL}},
         {{1, 1, a.bytes}},
         {"Request Fail (Req_DirDataLen)"},
         {"C:\\A"},
         {"C:\\A"},
         2},
        {"length 0 on D empties",
         {{1, a.Length()}, {1, 0}},
         {{1, 1, a.bytes}},
         {"No files in this path (OnButReqDir)"},
         {"C:\\A"},
         {},
         2},
        {"negative length on C",
         {{1, -28}},
         {},
         {"No files in this path (OnButReqDir)"},
         {},
         {},
         1},
        {"1303 from the listing empties",
         {{1, a.Length()}, {1, d1.Length()}},
         {{1, 1, a.bytes}, {LINK_RT_DISK_UNFORMATTED}},
         {"A disk is unformat. (Req_Dir)"},
         {"C:\\A"},
         {},
         2},
        {"other listing failure empties",
         {{1, a.Length()}, {1, d1.Length()}},
         {{1, 1, a.bytes}, {LINK_RT_PROTOCOL_FAIL}},
         {"Request Fail (Req_Dir)"},
         {"C:\\A"},
         {},
         2},
        {"no records on C: silent, D not asked",
         {{1, a.Length()}},
         {{1, 0, a.bytes}},
         {},
         {},
         {},
         1},
        {"no records on D: silent, C kept",
         {{1, a.Length()}, {1, d1.Length()}},
         {{1, 1, a.bytes}, {1, -1}},
         {},
         {},
         {"C:\\A"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dlg.m_lbPdcDirs.ResetContent();
        // The old row shows that the list is cleared before drive C is asked: it may be neither in
        // the list as a message appears nor in the final one.
        dlg.m_lbPdcDirs.InsertString(0, "C:\\OLD");
        messages.Clear();
        // Drops the calls and answers of the previous case, so that the count of length calls
        // below is this case's own.
        linkfake::Reset();
        for (const auto& answer : c.data_len) linkfake::Push(Fn::Req_DirDataLen, answer);
        for (const auto& answer : c.dir) linkfake::Push(Fn::Req_Dir, answer);
        Click(dlg, IDC_REQ_DIR);
        EXPECT_EQ(messages.Texts(), c.messages);
        // The silent cases have no last message to look at, and back() on an empty vector is
        // undefined.
        if (!c.messages.empty()) {
            EXPECT_EQ(messages.Messages().back().Items(IDC_PDC_DIRS), c.when_shown);
        }
        EXPECT_EQ(ListOf(IDC_PDC_DIRS), c.after);
        // 1 means that the request ended with drive C, 2 that it went on to drive D.
        EXPECT_EQ(linkfake::Count(Fn::Req_DirDataLen), c.dirs_asked);
    }
}

TEST_F(PdcBrowser, UnallocatableListingIsAFailedRequest) {
    const Listing a = Listing::Directories({"A"});
    a.Script();
    // Queued behind drive C's length, so it answers for drive D. The allocator below refuses it,
    // and no memory of that size is ever requested.
    linkfake::Push(Fn::Req_DirDataLen, {1, std::numeric_limits<int>::max()});
    int asked = 0;
    // Grants the exact length of drive C's listing and refuses any other, which lets C succeed and
    // D fail within one click.
    panels::ReplaceListingAllocator allocator([&](std::size_t length) {
        ++asked;
        return length == static_cast<std::size_t>(a.Length())
                   ? panels::ListingBuffer(new char[length])
                   : NoMemory(length);
    });
    Click(dlg, IDC_REQ_DIR);
    EXPECT_EQ(asked, 2);
    // The text is the one a failed Req_Dir gets, although that call was not made for drive D.
    EXPECT_EQ(messages.Texts(), Items{"Request Fail (Req_Dir)"});
    EXPECT_EQ(messages.At(0).Items(IDC_PDC_DIRS), Items{"C:\\A"});
    EXPECT_TRUE(ListOf(IDC_PDC_DIRS).empty());
    EXPECT_EQ(linkfake::Count(Fn::Req_Dir), 1);  // drive C's only: there was nothing to hand over
}

// The number of records read is limited by the buffer as well as by the reported count. The length
// covers two records and 5 bytes, so of the claimed 1000 just A and B are read.
TEST_F(PdcBrowser, CountAboveTheBufferReadsOnlyWholeRecords) {
    Listing two = Listing::Directories({"A", "B"});
    two.bytes += "12345";  // a part record: not read
    two.count = 1000;
    two.Script();
    Listing::Directories({"D1"}).Script();
    Click(dlg, IDC_REQ_DIR);
    EXPECT_EQ(ListOf(IDC_PDC_DIRS), (Items{"D:\\D1", "C:\\B", "C:\\A"}));
}

TEST_F(PdcBrowser, DirFolderListsTheSelectedDirectoryByItsText) {
    RequestRoots(Listing::Of({linkfake::DirEntry("DATA", "", 0x10),
                              linkfake::DirEntry("CONFIG", "INI", 0x20)}),
                 Listing::Directories({"LOG"}));
    // Filling the list selects nothing, so the button waits for a click on a row.
    ASSERT_FALSE(Enabled(IDC_DIR_FOLDER));
    SelectPdcDirectory("C:\\DATA");
    EXPECT_TRUE(Enabled(IDC_DIR_FOLDER));
    Listing::Of({linkfake::DirEntry("TEST", "DAT", 0x20), linkfake::DirEntry("SUB", "", 0x10),
                 linkfake::DirEntry("HIDDEN", "SYS", 0x22), linkfake::DirEntry("NOTE", "", 0x20)})
        .Script();
    Click(dlg, IDC_DIR_FOLDER);
    // The earlier entries are the two roots; the last one is the text of the selected row, sent as
    // it stands.
    EXPECT_EQ(PathsAsked().back(), "C:\\DATA");
    // A file without an extension keeps its dot, "NOTE.", which tells it from the directory "SUB".
    // The record with attribute 0x22 is not shown.
    EXPECT_EQ(ListOf(IDC_PDC_FILES), (Items{"NOTE.", "SUB", "TEST.DAT"}));

    // A root file's item is asked for unchanged too.
    ListPdcDirectory("CONFIG.INI", Listing::Files({"X.Y"}));
    EXPECT_EQ(PathsAsked().back(), "CONFIG.INI");
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(PdcBrowser, DirFolderFailuresEmptyTheFileList) {
    RequestRoots(Listing::Directories({"DATA"}), Listing::Directories({"LOG"}));
    const struct Case {
        linkfake::Answer data_len;
        // Empty where the request must end at the length call, so that no Req_Dir answer is queued
        // and left over for the next round.
        std::optional<linkfake::Answer> dir;
        const char* message;
    } cases[] = {
        {{LINK_RT_DISK_C_UNFORMATTED}, std::nullopt, "Request Fail (Req_DirDataLen)"},
        {{LINK_RT_NOT_FOUND}, std::nullopt, "Request Fail (Req_DirDataLen)"},
        {{1, 0}, std::nullopt, "No files in this path (OnButReqDirFolder)"},
        {{1, 28}, linkfake::Answer{LINK_RT_DISK_UNFORMATTED}, "Request Fail (Req_Dir)"},
        {{1, 28}, linkfake::Answer{1, 0}, "No items in this path (OnButReqDirFolder)"},
    };
    SelectPdcDirectory("D:\\LOG");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.Clear();
        // Each round first lists a file, so the empty list afterwards has to be the failure's
        // doing. The selected directory stays selected from round to round.
        Listing::Files({"OLD.DAT"}).Script();
        Click(dlg, IDC_DIR_FOLDER);
        ASSERT_EQ(ListOf(IDC_PDC_FILES), Items{"OLD.DAT"});
        linkfake::Push(Fn::Req_DirDataLen, c.data_len);
        if (c.dir) linkfake::Push(Fn::Req_Dir, *c.dir);
        Click(dlg, IDC_DIR_FOLDER);
        EXPECT_EQ(messages.Texts(), Items{c.message});
        // The list is already empty when the message appears.
        EXPECT_TRUE(messages.At(0).Items(IDC_PDC_FILES).empty());
        EXPECT_TRUE(ListOf(IDC_PDC_FILES).empty());
    }

    messages.Clear();
    linkfake::Push(Fn::Req_DirDataLen, {1, 28});
    // Refuses every length, so the handler has no buffer although the length call succeeded.
    panels::ReplaceListingAllocator allocator(&NoMemory);
    Click(dlg, IDC_DIR_FOLDER);
    EXPECT_EQ(messages.Texts(), Items{"Request Fail (Req_Dir)"});
}

TEST_F(PdcBrowser, DirFolderWithNothingSelectedOnlyEmptiesTheFileList) {
    RequestRoots(Listing::Directories({"DATA"}), Listing::Directories({"LOG"}));
    ListPdcDirectory("C:\\DATA", Listing::Files({"TEST.DAT"}));
    ASSERT_EQ(ListOf(IDC_PDC_FILES), Items{"TEST.DAT"});

    // The refill leaves no directory selected, and Dir Folder as it was.
    RequestRoots(Listing::Directories({"DATA"}), Listing::Directories({"LOG"}));
    // The button can be enabled with no directory selected, so the handler has to cope with an
    // empty selection itself.
    EXPECT_TRUE(Enabled(IDC_DIR_FOLDER));
    // Forgets the calls of the set-up, so the empty record below speaks for this one click.
    linkfake::Reset();
    Click(dlg, IDC_DIR_FOLDER);
    EXPECT_TRUE(ListOf(IDC_PDC_FILES).empty());
    EXPECT_TRUE(linkfake::Calls().empty());
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(PdcBrowser, FileSelectionDrivesUploadAndDelete) {
    RequestRoots(Listing::Directories({"DATA"}), Listing::Directories({"LOG"}));
    ListPdcDirectory("C:\\DATA", Listing::Files({"A.DAT", "B.DAT"}));
    // Enabled by hand, so that the checks can tell whether a selection leaves the button alone and
    // whether clearing the last one disables it.
    dlg.GetDlgItem(IDC_DIR_FILE)->EnableWindow(TRUE);
    TogglePdcFile("A.DAT");
    EXPECT_TRUE(Enabled(IDC_UPLOAD));
    EXPECT_TRUE(Enabled(IDC_DELETE_FILE));
    EXPECT_TRUE(Enabled(IDC_DIR_FILE));  // left alone while files are selected
    TogglePdcFile("B.DAT");
    // Deselects A.DAT while B.DAT is still selected: the buttons depend on whether anything is
    // selected, not on the row just clicked.
    TogglePdcFile("A.DAT");
    EXPECT_TRUE(Enabled(IDC_UPLOAD));
    TogglePdcFile("B.DAT");
    EXPECT_FALSE(Enabled(IDC_UPLOAD));
    EXPECT_FALSE(Enabled(IDC_DELETE_FILE));
    // Clearing the last selection disables this button too, though selecting a file did not touch
    // it.
    EXPECT_FALSE(Enabled(IDC_DIR_FILE));
}

}  // namespace
