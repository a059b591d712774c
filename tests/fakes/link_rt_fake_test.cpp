// The scripted fake answers in script order, falls back to its defaults and logs each call
// with copies of its texts.
#include "tests/fakes/link_rt_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link_rt/link_rt.h"

using linkfake::Fn;

// Resets the fake before each test, because its scripts and log are shared by the whole process.
class LinkRtFake : public ::testing::Test {
protected:
    void SetUp() override { linkfake::Reset(); }
};

TEST_F(LinkRtFake, AnswersInScriptOrderThenFallsBackToTheDefault) {
    linkfake::Push(Fn::TX_OpenPort, {2003});
    linkfake::Push(Fn::TX_OpenPort, {1});
    EXPECT_EQ(TX_OpenPort(0, 3, 13, 8, 0, 1), 2003);
    EXPECT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), 1);
    // Both pushed answers are used up by now, so this call gets the default.
    EXPECT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), LINK_RT_NOT_OPEN);
    linkfake::SetDefault(Fn::TX_OpenPort, {7});
    EXPECT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), 7);

    const auto calls = linkfake::Calls(Fn::TX_OpenPort);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].ints, (std::vector<int>{0, 3, 13, 8, 0, 1}));
    EXPECT_EQ(TX_ClosePort(), 1);
}

TEST_F(LinkRtFake, TextsAreCopiedAtTheTimeOfTheCall) {
    char path[] = "C:\\DATA\\TEST.DAT";
    Req_DeleteFile(path);
    // Overwrites the caller's text after the call; a log that kept only the pointer would now read
    // "changed".
    std::strcpy(path, "changed");
    Req_FileExist(nullptr);
    EXPECT_EQ(linkfake::Calls(Fn::Req_DeleteFile)[0].texts[0], "C:\\DATA\\TEST.DAT");
    EXPECT_EQ(linkfake::Calls(Fn::Req_FileExist)[0].texts[0], std::nullopt);
    EXPECT_EQ(linkfake::Sequence(), (std::vector<Fn>{Fn::Req_DeleteFile, Fn::Req_FileExist}));
}

TEST_F(LinkRtFake, ListingIsWrittenNoLongerThanTheReportedLength) {
    const std::string two =
        linkfake::DirEntry("DATA", "", 0x10) + linkfake::DirEntry("TEST", "DAT", 0x20);
    // Reports 28 bytes, one record, while the scripted listing holds two records of 28, or 56
    // bytes. The second must be cut off.
    linkfake::Push(Fn::Req_DirDataLen, {1, 28});
    linkfake::Push(Fn::Req_Dir, {1, 2, two});
    int length = 0;
    ASSERT_EQ(Req_DirDataLen("C:\\", &length), 1);
    ASSERT_EQ(length, 28);
    char buffer[56];
    // The buffer has room for both records, so an overrun stays in bounds and shows up as a lost
    // 'x' at index 28.
    std::memset(buffer, 'x', sizeof buffer);
    int count = 0;
    ASSERT_EQ(Req_Dir(buffer, &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(buffer, 28), two.substr(0, 28));
    EXPECT_EQ(buffer[28], 'x');
}

TEST_F(LinkRtFake, DirEntryLaysOutNameExtensionAndAttribute) {
    // Both fields are one character too long: nine are cut to 8 and four to 3. With the attribute
    // at index 11, 12 bytes are used and the other 16 of the 28 are zero.
    const std::string record = linkfake::DirEntry("LONGNAME9", "TXTX", 0x20);
    ASSERT_EQ(record.size(), 28u);
    EXPECT_EQ(record.substr(0, 8), "LONGNAME");
    EXPECT_EQ(record.substr(8, 3), "TXT");
    EXPECT_EQ(record[11], 0x20);
    EXPECT_EQ(record.substr(12), std::string(16, '\0'));
}

TEST_F(LinkRtFake, BuffersAreLoggedAsTheyWereAndFilledAsScripted) {
    char serial[20];
    std::memset(serial, 0, sizeof serial);
    linkfake::Push(Fn::Req_SerialNumber, {1, 0, std::string(20, '7')});
    EXPECT_EQ(Req_SerialNumber(serial), 1);
    EXPECT_EQ(linkfake::Calls(Fn::Req_SerialNumber)[0].texts[0], std::string(20, '\0'));
    // Compared by length, since the 20 characters fill the buffer and leave no terminating zero.
    EXPECT_EQ(std::string(serial, 20), std::string(20, '7'));

    char version[100];
    std::memset(version, 'v', sizeof version);
    EXPECT_EQ(TX_GetDllVersion(version), 1);
    EXPECT_EQ(linkfake::Calls(Fn::TX_GetDllVersion)[0].texts[0], std::string(100, 'v'));
    // Nothing was pushed, so this text is the default answer's. The string comparison also proves
    // that a zero byte was written over the 'v' filling.
    EXPECT_STREQ(version, "link_rt fake");
}

TEST_F(LinkRtFake, DeviceNameIsNullUnlessScriptedAndStaysValid) {
    EXPECT_EQ(USB_GetDeviceName(), nullptr);
    linkfake::Push(Fn::USB_GetDeviceName, {0, 0, std::string("Cradle CR-2")});
    const char* name = USB_GetDeviceName();
    ASSERT_NE(name, nullptr);
    // A further call, answered with the null default, must not disturb the name returned before.
    USB_GetDeviceName();
    EXPECT_STREQ(name, "Cradle CR-2");
}

TEST_F(LinkRtFake, ResetForgetsScriptsLogAndDefaults) {
    // Left unused on purpose: if it survived Reset, the Req_SetDate below would return 1.
    linkfake::Push(Fn::Req_SetDate, {1});
    linkfake::SetDefault(Fn::Req_FormatDisk, {1});
    // Puts an entry in the log, so that finding it empty after Reset means something.
    Req_PDC_Info(0, 0, 0, 0, 0);
    linkfake::Reset();
    EXPECT_TRUE(linkfake::Calls().empty());
    EXPECT_EQ(Req_SetDate(0), LINK_RT_NOT_OPEN);
    EXPECT_EQ(Req_FormatDisk("C:\\"), LINK_RT_NOT_OPEN);
}
