// Format, defragment, firmware upgrade and set date: one call, one message.
#include "tests/panels/panel_fixture.h"

using linkfake::Fn;

namespace {

// The panel's own setup runs first, and the fake library is reset after it, so calls made while
// the dialog starts up do not appear in what the tests count.
class Commands : public LinkedPanelTest {
protected:
    void SetUp() override {
        LinkedPanelTest::SetUp();
        linkfake::Reset();
    }
};

// Each row scripts one result and compares the complete lists of messages and calls, so an extra
// message or a second call fails as well. A result of 1 is success; the firmware message alone
// shows the failing code.
TEST_F(Commands, EachCommandShowsTheMessageOfItsResult) {
    const struct Case {
        int button;
        Fn fn;
        int result;
        const char* message;
    } cases[] = {
        {IDC_DEFRAG, Fn::Req_DefragDisk, 1, "Defrag the disk D drive succeeds."},
        {IDC_DEFRAG, Fn::Req_DefragDisk, 0, "Defrag the disk D drive failed."},
        {IDC_FIRMWARE, Fn::Req_FirmWare, 1, "The firmware is upgraded successfully."},
        {IDC_FIRMWARE, Fn::Req_FirmWare, LINK_RT_CONNECTION_FAIL,
         "The firmware upgrading and failing. \n(Error Code: 2000)"},
        {IDC_FIRMWARE, Fn::Req_FirmWare, -1,
         "The firmware upgrading and failing. \n(Error Code: -1)"},
        {IDC_SET_DATE, Fn::Req_SetDate, 1, "Set date and time successfully"},
        {IDC_SET_DATE, Fn::Req_SetDate, 0, "It sets for PDC date and time to fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Without a reset for each row, the calls of earlier rows would still stand in the
        // sequence compared below.
        linkfake::Reset();
        messages.Clear();
        linkfake::Push(c.fn, {c.result});
        Click(dlg, c.button);
        EXPECT_EQ(messages.Texts(), Items{c.message});
        EXPECT_EQ(linkfake::Sequence(), std::vector<Fn>{c.fn});
    }
    // The log now holds the last row's call only, so that row has to remain a set-date one.
    EXPECT_EQ(linkfake::Calls(Fn::Req_SetDate).at(0).ints, std::vector<int>{0});
}

TEST_F(Commands, CallArguments) {
    linkfake::SetDefault(Fn::Req_DefragDisk, {1});
    linkfake::SetDefault(Fn::Req_FirmWare, {1});
    Click(dlg, IDC_DEFRAG);
    Click(dlg, IDC_FIRMWARE);
    EXPECT_EQ(linkfake::Calls(Fn::Req_DefragDisk).at(0).texts.at(0), "D:\\");
    EXPECT_EQ(linkfake::Calls(Fn::Req_FirmWare).at(0).ints, (std::vector<int>{0, 0}));
}

// Formatting either drive reads both again, C first and then D, whether the format succeeded or
// not.
TEST_F(Commands, FormatsRefreshTheDirectoryListAfterTheirMessage) {
    const struct Case {
        int button;
        int result;
        const char* drive;
        const char* message;
    } cases[] = {
        {IDC_FORMAT_C, 1, "C:\\", "Formatting the disk C drive succeeds."},
        {IDC_FORMAT_C, 0, "C:\\", "Formatting the disk C drive failed."},
        {IDC_FORMAT_D, 1, "D:\\", "Formatting the disk D drive succeeds."},
        {IDC_FORMAT_D, LINK_RT_CONNECTION_FAIL, "D:\\", "Formatting the disk D drive failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        linkfake::Reset();
        messages.Clear();
        dlg.m_lbPdcDirs.ResetContent();
        // An entry from before the format shows when the list is replaced: it must still be there
        // while the message is up and gone afterwards.
        dlg.m_lbPdcDirs.InsertString(0, "C:\\BEFORE");
        linkfake::Push(Fn::Req_FormatDisk, {c.result});
        Listing::Directories({"NEWC"}).Script();
        Listing::Directories({"NEWD"}).Script();
        Click(dlg, c.button);
        EXPECT_EQ(linkfake::Calls(Fn::Req_FormatDisk).at(0).texts.at(0), c.drive);
        ASSERT_EQ(messages.Texts(), Items{c.message});
        // Looks at the list as it stood when the message appeared, which proves the order of
        // message and refresh.
        EXPECT_EQ(messages.At(0).Items(IDC_PDC_DIRS), Items{"C:\\BEFORE"});
        // D was read last and stands on top, so the expected order is the reverse of the scripted
        // one.
        EXPECT_EQ(ListOf(IDC_PDC_DIRS), (Items{"D:\\NEWD", "C:\\NEWC"}));
    }
}

// The unformatted code for C ends only that drive's part of the refresh: its message follows the
// format's, and D is still listed.
TEST_F(Commands, FailedFormatThenUnformattedDriveCShowsBothMessagesAndListsD) {
    linkfake::Push(Fn::Req_FormatDisk, {0});
    linkfake::Push(Fn::Req_DirDataLen, {LINK_RT_DISK_C_UNFORMATTED});
    Listing::Directories({"LOG"}).Script();
    Click(dlg, IDC_FORMAT_C);
    EXPECT_EQ(messages.Texts(), (Items{"Formatting the disk C drive failed.",
                                       "Disk C is unformat. (Req_DirDataLen)"}));
    EXPECT_EQ(ListOf(IDC_PDC_DIRS), Items{"D:\\LOG"});
}

// Both lists are filled by hand and no listing is scripted, so a refresh after the defragmentation
// would show as changed entries.
TEST_F(Commands, DefragLeavesBothListsAlone) {
    dlg.m_lbPdcDirs.InsertString(0, "C:\\DATA");
    dlg.m_lbPdcFiles.InsertString(0, "TEST.DAT");
    linkfake::Push(Fn::Req_DefragDisk, {1});
    Click(dlg, IDC_DEFRAG);
    EXPECT_EQ(ListOf(IDC_PDC_DIRS), Items{"C:\\DATA"});
    EXPECT_EQ(ListOf(IDC_PDC_FILES), Items{"TEST.DAT"});
}

}  // namespace
