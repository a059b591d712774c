// The library's version, file and directory existence, and the information request.
#include "tests/panels/panel_fixture.h"

using linkfake::Fn;

namespace {

using Queries = PanelTest;

// Each case scripts what the library writes into the version buffer. An empty text leaves the bare
// label, so an empty version still gives a message. The final count of zero TX_OpenPort calls
// shows that the button opens no link on its own.
TEST_F(Queries, VersionWorksWithNoLinkOpenAndIsReadIntoAClearedBuffer) {
    const struct {
        std::optional<std::string> written;
        const char* message;
    } cases[] = {
        {std::string("link_rt 1.0"), "LINK_RT.dll Version: link_rt 1.0"},
        {std::string(), "LINK_RT.dll Version: "},
        // 100 bytes and no zero byte: 99 of them are shown.
        {std::string(100, 'v'), nullptr},
    };
    for (const auto& c : cases) {
        messages.Clear();
        linkfake::Push(Fn::TX_GetDllVersion, {1, 0, c.written});
        Click(dlg, IDC_DLL_VERSION);
        // A null message marks the case whose expectation is built here: the 100-byte buffer
        // leaves room for 99 characters and a terminator.
        const std::string expected =
            c.message ? c.message : "LINK_RT.dll Version: " + std::string(99, 'v');
        EXPECT_EQ(messages.Texts(), Items{expected});
        // The recorded text is what the buffer held when the call was made, not what the fake
        // wrote. If the buffer were reused uncleared, the second case would find "link_rt 1.0" in
        // it.
        EXPECT_EQ(linkfake::Calls(Fn::TX_GetDllVersion).back().texts.at(0), std::string(100, '\0'));
    }
    EXPECT_EQ(linkfake::Count(Fn::TX_OpenPort), 0);
}

// Only the result 1 is paired with "has already existed"; the failure codes used here share "does
// not exist", an invalid path included. An empty or space-padded field is neither refused nor
// trimmed: it goes to the library and into the message unchanged.
TEST_F(Queries, ExistenceMessagesQuoteTheFieldAsItStands) {
    const struct Case {
        int field;
        int button;
        Fn fn;
        const char* text;
        int result;
        const char* message;
    } cases[] = {
        {IDC_FILE_PATH, IDC_FILE_EXIST, Fn::Req_FileExist, "c:\\data\\test.dat", 1,
         "The file \"c:\\data\\test.dat\" has already existed."},
        {IDC_FILE_PATH, IDC_FILE_EXIST, Fn::Req_FileExist, "c:\\data\\test.dat",
         LINK_RT_CONNECTION_FAIL, "The file \"c:\\data\\test.dat\" does not exist."},
        {IDC_FILE_PATH, IDC_FILE_EXIST, Fn::Req_FileExist, "", LINK_RT_INVALID_PATH,
         "The file \"\" does not exist."},
        {IDC_FILE_PATH, IDC_FILE_EXIST, Fn::Req_FileExist, " x ", 1,
         "The file \" x \" has already existed."},
        {IDC_DIR_PATH, IDC_DIR_EXIST, Fn::Req_DirectoryExist, "c:\\data", 1,
         "The directory \"c:\\data\" has already existed."},
        {IDC_DIR_PATH, IDC_DIR_EXIST, Fn::Req_DirectoryExist, "c:\\data", LINK_RT_NOT_FOUND,
         "The directory \"c:\\data\" does not exist."},
        {IDC_DIR_PATH, IDC_DIR_EXIST, Fn::Req_DirectoryExist, "", 1,
         "The directory \"\" has already existed."},
    };
    OpenLink();
    EXPECT_EQ(Text(IDC_FILE_PATH), "c:\\data\\test.dat");
    EXPECT_EQ(Text(IDC_DIR_PATH), "c:\\data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.Clear();
        // Clearing the recorded calls for each case is what lets the count below be exactly 1. The
        // link opened before the loop stays in use.
        linkfake::Reset();
        dlg.GetDlgItem(c.field)->SetWindowText(c.text);
        linkfake::Push(c.fn, {c.result});
        Click(dlg, c.button);
        ASSERT_EQ(linkfake::Count(c.fn), 1);
        EXPECT_EQ(linkfake::Calls(c.fn).at(0).texts.at(0), c.text);
        EXPECT_EQ(messages.Texts(), Items{c.message});
    }
}

TEST_F(Queries, InformationRequestShowsNothingWhateverItsResult) {
    OpenLink();
    // The int{} conversion keeps all three elements int, which deducing the type of the list
    // requires.
    for (int result : {1, 0, int{LINK_RT_CONNECTION_FAIL}}) {
        linkfake::Push(Fn::Req_PDC_Info, {result});
        Click(dlg, IDC_PDC_INFO);
    }
    EXPECT_EQ(linkfake::Count(Fn::Req_PDC_Info), 3);
    EXPECT_EQ(linkfake::Calls(Fn::Req_PDC_Info).at(0).ints, (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(messages.Texts().empty());
}

}  // namespace
