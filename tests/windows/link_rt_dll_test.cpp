// LINK_RT.dll under Wine against pdcsim: the eighteen functions over a COM port, the codes the
// callers tell apart produced by their real causes, byte-exact transfers both ways, a cut line,
// and the PC's "C:\" the real one unless the setting names a folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "link_rt/link_rt.h"
#include "protocol/firmware_image.h"
#include "tests/support/link_rt_listing.h"
#include "tests/windows/wine_setup.h"

namespace {

using namespace wine_test;

// The names of path's listing; the result of the calls in *result.
std::vector<std::string> List(const char* path, int* result) {
    return caddis_test::NamesOf(caddis_test::List(path, result));
}

void WriteFirmware(const fs::path& file, const char* version) {
    const auto image = proto::MakeFirmwareFile(version, std::vector<std::uint8_t>(5000, 3));
    WriteBytes(file, Bytes(image.begin(), image.end()));
}

class LinkRtDll : public ::testing::Test {
protected:
    void TearDown() override { TX_ClosePort(); }

    static void OpenCom(int port) { ASSERT_EQ(TX_OpenPort(0, port, 13, 8, 0, 1), LINK_RT_OK); }
};

TEST_F(LinkRtDll, OpensReadsTheSerialNumberAndCloses) {
    char serial[20] = {};
    EXPECT_EQ(Req_SerialNumber(serial), LINK_RT_NOT_OPEN);
    OpenCom(1);
    ASSERT_EQ(Req_SerialNumber(serial), LINK_RT_OK);
    EXPECT_STREQ(serial, "SN-WINE");
    EXPECT_EQ(USB_GetDeviceName(), nullptr) << "a PDC on RS-232 is no cradle";
    EXPECT_EQ(USB_GetDeviceVer(), 0);
    EXPECT_EQ(Req_PDC_Info(0, 0, 0, 0, 0), LINK_RT_OK);
    EXPECT_EQ(Req_SetDate(0), LINK_RT_OK);
    EXPECT_EQ(TX_ClosePort(), LINK_RT_OK);
    EXPECT_EQ(Req_SerialNumber(serial), LINK_RT_NOT_OPEN);
    // The port is free again for the next link.
    OpenCom(1);
    EXPECT_EQ(Req_SerialNumber(serial), LINK_RT_OK);
}

TEST_F(LinkRtDll, LibraryVersionNeedsNoLink) {
    char version[100];
    std::memset(version, 'x', sizeof version);
    TX_GetDllVersion(version);
    const std::size_t length = strnlen(version, sizeof version);
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, sizeof version);
}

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

TEST_F(LinkRtDll, CradleOnUsbTellsItsNameAndVersion) {
    ASSERT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), LINK_RT_OK);
    ASSERT_NE(USB_GetDeviceName(), nullptr);
    EXPECT_STREQ(USB_GetDeviceName(), "Wine Cradle");
    EXPECT_EQ(USB_GetDeviceVer(), 31);
}

TEST_F(LinkRtDll, ListsDrivesAndDirectories) {
    WriteText(Pdc("C/LIST/CONFIG.INI"), "c");
    WriteText(Pdc("C/LIST/DATA/TEST.DAT"), "t");
    WriteText(Pdc("D/LISTD/DAY1.LOG"), "d");
    OpenCom(1);
    int result = 0;
    EXPECT_EQ(List("C:\\LIST", &result), (std::vector<std::string>{"CONFIG.INI", "DATA"}));
    EXPECT_EQ(result, LINK_RT_OK);
    EXPECT_EQ(List("d:\\listd", &result), std::vector<std::string>{"DAY1.LOG"});
    EXPECT_EQ(result, LINK_RT_OK);
    const auto root = List("C:\\", &result);
    EXPECT_EQ(result, LINK_RT_OK);
    EXPECT_NE(std::find(root.begin(), root.end(), "LIST"), root.end());
}

TEST_F(LinkRtDll, AsksWhetherFilesAndDirectoriesExist) {
    WriteText(Pdc("C/ASK/TEST.DAT"), "t");
    OpenCom(1);
    EXPECT_EQ(Req_FileExist("c:\\ask\\test.dat"), LINK_RT_OK);
    EXPECT_EQ(Req_DirectoryExist("c:\\ask"), LINK_RT_OK);
    EXPECT_EQ(Req_FileExist("c:\\ask\\none.dat"), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_DirectoryExist("c:\\none"), LINK_RT_NOT_FOUND);
    EXPECT_NE(Req_FileExist("c:\\ask"), LINK_RT_OK) << "a directory is not a file";
}

TEST_F(LinkRtDll, TransfersAreByteExactBothWays) {
    fs::create_directories(Pdc("D/SCANS"));
    OpenCom(1);
    const struct {
        const char* name;
        std::size_t size;
    } files[] = {
        {"EMPTY.DAT", 0}, {"ONE.DAT", 1}, {"CHUNK.DAT", 4096}, {"BIG.DAT", 1024 * 1024 + 7}};
    unsigned seed = 1;
    for (const auto& f : files) {
        const Bytes content = RandomBytes(f.size, seed++);
        WriteBytes(Pc("OUT") / f.name, content);
        const std::string pc_path = std::string("C:\\OUT\\") + f.name;
        ASSERT_EQ(Req_DownloadFile(pc_path.c_str(), "D:\\SCANS", 1, 0), LINK_RT_OK) << f.name;
        EXPECT_EQ(ReadBytes(Pdc("D/SCANS") / f.name), content) << f.name;
        const std::string back = std::string("C:\\BACK\\") + f.name;
        fs::create_directories(Pc("BACK"));
        const std::string pdc_path = std::string("d:\\scans\\") + f.name;
        ASSERT_EQ(Req_UploadFile(pdc_path.c_str(), back.c_str(), 1, 0), LINK_RT_OK) << f.name;
        EXPECT_EQ(ReadBytes(Pc("BACK") / f.name), content) << f.name;
    }
    // Nothing but the files themselves is left beside them.
    EXPECT_EQ(NamesIn(Pc("BACK")).size(), std::size(files));
}

TEST_F(LinkRtDll, ACopyReplacesTheOlderFile) {
    WriteText(Pdc("C/REPL/NEW.DAT"), "from the device");
    WriteText(Pc("REPL/NEW.DAT"), "older on the PC");
    OpenCom(1);
    ASSERT_EQ(Req_UploadFile("C:\\REPL\\NEW.DAT", "C:\\REPL\\NEW.DAT", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadBytes(Pc("REPL/NEW.DAT")),
              Bytes({'f', 'r', 'o', 'm', ' ', 't', 'h', 'e', ' ', 'd', 'e', 'v', 'i', 'c', 'e'}));
    EXPECT_EQ(NamesIn(Pc("REPL")), std::vector<std::string>{"NEW.DAT"});
}

TEST_F(LinkRtDll, RefusedRequestsChangeNothing) {
    WriteText(Pdc("C/REFUSE/TEST.DAT"), "t");
    OpenCom(1);
    EXPECT_EQ(Req_DeleteFile("C:\\REFUSE\\NONE.DAT"), LINK_RT_NOT_FOUND);
    EXPECT_NE(Req_DeleteFile("C:\\REFUSE"), LINK_RT_OK) << "a directory is not deleted as a file";
    EXPECT_EQ(Req_DeleteFile("C:\\REFUSE\\..\\REFUSE\\TEST.DAT"), LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_UploadFile("C:\\REFUSE\\TEST.DAT", "C:\\..\\ESCAPE.DAT", 1, 0),
              LINK_RT_INVALID_PATH);
    fs::create_directories(Pc("GOT"));
    EXPECT_EQ(Req_UploadFile("C:\\REFUSE\\NONE.DAT", "C:\\GOT\\NONE.DAT", 1, 0), LINK_RT_NOT_FOUND);
    EXPECT_FALSE(fs::exists(Pc("GOT/NONE.DAT")));
    EXPECT_TRUE(fs::exists(Pdc("C/REFUSE/TEST.DAT")));
    ASSERT_EQ(Req_DeleteFile("C:\\REFUSE\\TEST.DAT"), LINK_RT_OK);
    EXPECT_FALSE(fs::exists(Pdc("C/REFUSE/TEST.DAT")));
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

TEST_F(LinkRtDll, UnformattedDrivesAndMaintenance) {
    const fs::path blank = Setting("CADDIS_TEST_BLANK_PDC");
    OpenCom(4);
    int length = -1;
    EXPECT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_DISK_C_UNFORMATTED);
    std::vector<char> buffer(LINK_RT_DIRENTRY_SIZE * 4);
    int count = -1;
    EXPECT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_DISK_UNFORMATTED);
    EXPECT_EQ(Req_DirDataLen("d:\\", &length), LINK_RT_DISK_D_UNFORMATTED);
    ASSERT_EQ(Req_FormatDisk("C:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_OK);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Req_DefragDisk("C:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_NO_FIRMWARE);
    WriteText(blank / "C" / "FIRMWARE.BIN", "not an image");
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_BAD_FIRMWARE);
    WriteFirmware(blank / "C" / "FIRMWARE.BIN", "3.2");
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_OK);
    EXPECT_FALSE(fs::exists(blank / "C" / "FIRMWARE.BIN"));
}

// A device whose format and firmware check take longer than the library's silence bound says
// BUSY meanwhile: the calls stay alive and return the device's result.
TEST_F(LinkRtDll, SlowCommandsOutlastTheSilenceBoundAndSucceed) {
    const fs::path slow = Setting("CADDIS_TEST_SLOW_PDC");
    const DWORD slow_ms = std::strtoul(std::getenv("CADDIS_TEST_SLOW_MS"), nullptr, 10);
    WriteText(slow / "D" / "LOG" / "DAY1.LOG", "d");
    WriteFirmware(slow / "C" / "FIRMWARE.BIN", "4.0");
    OpenCom(5);
    const struct {
        const char* name;
        int (*call)();
        int result;
    } calls[] = {
        {"format", [] { return Req_FormatDisk("D:\\"); }, LINK_RT_OK},
        {"firmware", [] { return Req_FirmWare(0, 0); }, LINK_RT_OK},
    };
    for (const auto& c : calls) {
        const DWORD started = ::GetTickCount();
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_GE(::GetTickCount() - started, slow_ms - 100) << c.name << ": only BUSY kept it";
    }
    EXPECT_TRUE(fs::is_empty(slow / "D"));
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

    TX_ClosePort();
    const DWORD cut_ms = std::strtoul(std::getenv("CADDIS_TEST_CUT_FOR_MS"), nullptr, 10);
    ::Sleep(cut_ms + 500 - std::min(cut_ms, ::GetTickCount() - started));
    OpenCom(2);
    ASSERT_EQ(Req_UploadFile("C:\\CUT\\BIG.DAT", "C:\\CUT\\BIG.DAT", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadBytes(Pc("CUT/BIG.DAT")), content);
    EXPECT_EQ(NamesIn(Pc("CUT")), std::vector<std::string>{"BIG.DAT"}) << "the part went";
}

}  // namespace
