// LINK_RT.dll under Wine against pdcsim, where only Windows goes: COM ports that lead nowhere,
// USB found without the setting, a cut line, and the PC's "C:\" the real one unless the setting
// names a folder. The calls the Linux library's tests make too are their shared bodies
// (tests/integration/link_rt_calls_test.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "link_rt/link_rt.h"
#include "tests/windows/wine_setup.h"

namespace {

using namespace wine_test;

class LinkRtDll : public ::testing::Test {
protected:
    void TearDown() override { TX_ClosePort(); }

    static void OpenCom(int port) { ASSERT_EQ(TX_OpenPort(0, port, 13, 8, 0, 1), LINK_RT_OK); }
};

TEST_F(LinkRtDll, APortThatCannotBeOpenedIsRefused) {
    EXPECT_EQ(TX_OpenPort(0, 9, 13, 8, 0, 1), LINK_RT_PORT_FAIL) << "COM9 leads nowhere";
    char serial[20];
    EXPECT_EQ(Req_SerialNumber(serial), LINK_RT_NOT_OPEN);
}

// Without the setting, USB is the first serial port on USB the system shows: Wine shows none.
TEST_F(LinkRtDll, UsbWithoutTheSettingLooksForAPortOnUsb) {
    const std::string set = std::getenv("LINK_RT_USB");
    ::_putenv("LINK_RT_USB=");
    EXPECT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), LINK_RT_PORT_FAIL);
    ::_putenv(("LINK_RT_USB=" + set).c_str());
}

TEST_F(LinkRtDll, WithoutTheSettingThePcDriveIsTheRealC) {
    WriteText(Pdc("C/REAL/W.DAT"), "to the real drive");
    const std::string folder = Setting("CADDIS_DRIVE_C").string();
    ::_putenv("CADDIS_DRIVE_C=");
    const fs::path real = "C:\\CADDIS-WINE-TEST";
    fs::remove_all(real);
    fs::create_directories(real);
    OpenCom(1);
    EXPECT_EQ(Req_UploadFile("C:\\REAL\\W.DAT", "C:\\CADDIS-WINE-TEST\\W.DAT", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadBytes(real / "W.DAT").size(), std::strlen("to the real drive"));
    fs::remove_all(real);
    ::_putenv(("CADDIS_DRIVE_C=" + folder).c_str());
}

// "C:\..." texts of a folder past MAX_PATH, as the dialog gives them.
TEST_F(LinkRtDll, CopiesBothWaysInAPcDriveFolderPastMaxPath) {
    const fs::path deep = DeepFolder(Pc("DEEP"));
    const std::string folder = "C:\\" + deep.lexically_relative(Pc("")).string() + "\\";
    const Bytes got = RandomBytes(90 * 1024, 31), put = RandomBytes(60 * 1024, 32);
    WriteBytes(Pdc("C/DEEP/GOT.DAT"), got);
    WriteBytes(deep / "PUT.DAT", put);
    OpenCom(1);
    ASSERT_EQ(Req_UploadFile("C:\\DEEP\\GOT.DAT", (folder + "GOT.DAT").c_str(), 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadBytes(deep / "GOT.DAT"), got);
    ASSERT_EQ(Req_DownloadFile((folder + "PUT.DAT").c_str(), "C:\\DEEP", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadBytes(Pdc("C/DEEP/PUT.DAT")), put);
}

// The line to COM2 is cut partway through this copy and comes back some seconds later: the
// call gives 2000 once the line falls silent, leaving only the hidden part beside the name,
// and the same copy asked again (which continues from the part) ends byte-exact with the part
// gone.
TEST_F(LinkRtDll, ACutLineGives2000AndTheCopyContinuesAfterIt) {
    const fs::path cut_pdc = Setting("CADDIS_TEST_CUT_PDC");
    const Bytes content = RandomBytes(256 * 1024, 99);
    WriteBytes(cut_pdc / "C" / "CUT" / "BIG.DAT", content);
    fs::create_directories(Pc("CUT"));
    OpenCom(2);
    const DWORD started = ::GetTickCount();
    EXPECT_EQ(Req_UploadFile("C:\\CUT\\BIG.DAT", "C:\\CUT\\BIG.DAT", 1, 0),
              LINK_RT_CONNECTION_FAIL);
    EXPECT_LT(::GetTickCount() - started, 30000u) << "the call ends when the line falls silent";
    EXPECT_FALSE(fs::exists(Pc("CUT/BIG.DAT")));
    const auto left = NamesIn(Pc("CUT"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".BIG.DAT.caddis-part-")) << left[0];
    EXPECT_TRUE(IsHidden(Pc("CUT") / left[0])) << left[0];

    TX_ClosePort();
    const DWORD cut_ms = std::strtoul(std::getenv("CADDIS_TEST_CUT_FOR_MS"), nullptr, 10);
    ::Sleep(cut_ms + 500 - std::min(cut_ms, ::GetTickCount() - started));
    OpenCom(2);
    ASSERT_EQ(Req_UploadFile("C:\\CUT\\BIG.DAT", "C:\\CUT\\BIG.DAT", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadBytes(Pc("CUT/BIG.DAT")), content);
    EXPECT_EQ(NamesIn(Pc("CUT")), std::vector<std::string>{"BIG.DAT"}) << "the part went";
    EXPECT_FALSE(IsHidden(Pc("CUT/BIG.DAT")));
}

}  // namespace
