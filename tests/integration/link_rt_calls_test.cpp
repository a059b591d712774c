// The eighteen functions against emulated PDCs, on Linux and under Wine alike (link_rt_calls.h):
// every call, the status codes the dialog tells apart produced by their real causes, and
// byte-exact transfers both ways.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "protocol/firmware_image.h"
#include "tests/integration/link_rt_calls.h"
#include "tests/support/file_text.h"
#include "tests/support/link_rt_listing.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

constexpr std::size_t kChunk = 4096;  // the largest data chunk on the line

// Builds an image around 5000 payload bytes of value 3 and writes it to file. The string is made
// from the iterator pair, so a zero byte in the image doesn't cut it short.
void WriteFirmware(const fs::path& file, const char* version) {
    const auto image = proto::MakeFirmwareFile(version, std::vector<std::uint8_t>(5000, 3));
    WriteText(file, std::string(image.begin(), image.end()));
}

// Walks one link through its states: before the open and after the close the serial number call
// must answer LINK_RT_NOT_OPEN, and in between it must succeed.
TEST_F(LinkRtCalls, OpensReadsTheSerialNumberAndCloses) {
    char serial[20] = {};
    EXPECT_EQ(Req_SerialNumber(serial), LINK_RT_NOT_OPEN);
    // An ASSERT inside Open() only returns from Open() itself. The macro ends the test as well, so
    // the calls below don't run without a link.
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Req_SerialNumber(serial), LINK_RT_OK);
    EXPECT_STREQ(serial, kSerialNumber);
    EXPECT_EQ(USB_GetDeviceName(), nullptr) << "a PDC on RS-232 is no cradle";
    EXPECT_EQ(USB_GetDeviceVer(), 0);
    EXPECT_EQ(Req_PDC_Info(0, 0, 0, 0, 0), LINK_RT_OK);
    EXPECT_EQ(TX_ClosePort(), LINK_RT_OK);
    EXPECT_EQ(Req_SerialNumber(serial), LINK_RT_NOT_OPEN);
    // The port is free again, and the emulator takes a new session after the old one closed.
    ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK);
    // The direct TX_OpenPort above repeats the arguments Open() uses for the plain PDC but starts
    // no emulator, so this answer comes over a second session with the one already running.
    EXPECT_EQ(Req_SerialNumber(serial), LINK_RT_OK);
}

TEST_F(LinkRtCalls, LibraryVersionNeedsNoLink) {
    char version[100];
    // With the buffer full of 'x', a version written without its terminator makes strnlen run to
    // 100, and the upper bound below fails.
    std::memset(version, 'x', sizeof version);
    TX_GetDllVersion(version);
    const std::size_t length = strnlen(version, sizeof version);
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, sizeof version);
}

TEST_F(LinkRtCalls, CradleOnUsbTellsItsNameAndVersion) {
    ASSERT_NO_FATAL_FAILURE(Open(Pdc::kCradle));
    ASSERT_NE(USB_GetDeviceName(), nullptr);
    EXPECT_STREQ(USB_GetDeviceName(), kCradleName);
    EXPECT_EQ(USB_GetDeviceVer(), kCradleVersion);
}

TEST_F(LinkRtCalls, ListsBothDrivesAndDirectories) {
    WriteText(OnPdc("C/LIST/DATA/TEST.DAT"), "t");
    WriteText(OnPdc("C/LIST/CONFIG.INI"), "c");
    WriteText(OnPdc("D/LISTD/DAY1.LOG"), "d");
    // An empty folder beside the two filled entries makes three records for C:\LIST; its own
    // listing is asked for at the end.
    fs::create_directories(OnPdc("C/LIST/EMPTY"));
    ASSERT_NO_FATAL_FAILURE(Open());
    int result = 0;
    const auto list = List("C:\\LIST", &result);
    ASSERT_EQ(result, LINK_RT_OK);
    ASSERT_EQ(list.size(), 3u);
    // The order is checked as well as the names: DATA was created first, yet CONFIG.INI must come
    // first. Attribute 0x20 marks the file and 0x10 the directory.
    EXPECT_EQ(list[0].name, "CONFIG.INI");
    EXPECT_EQ(list[0].attribute, 0x20);
    EXPECT_EQ(list[1].name, "DATA");
    EXPECT_EQ(list[1].attribute, 0x10);
    EXPECT_EQ(NamesOf(List("C:\\LIST\\DATA", &result)), Texts{"TEST.DAT"});
    EXPECT_EQ(result, LINK_RT_OK);
    // The path is in lower case while the folder is LISTD on the host, so the lookup must ignore
    // case.
    EXPECT_EQ(NamesOf(List("d:\\listd", &result)), Texts{"DAY1.LOG"});
    EXPECT_EQ(result, LINK_RT_OK);
    // The root may also hold folders of other tests, so LIST is searched for and the count is left
    // open.
    const auto root = NamesOf(List("C:\\", &result));
    EXPECT_EQ(result, LINK_RT_OK);
    EXPECT_NE(std::find(root.begin(), root.end(), "LIST"), root.end());
    // Starting from -1 shows that the call itself stored the 0. An empty directory is a success of
    // length 0, not an error.
    int length = -1;
    EXPECT_EQ(Req_DirDataLen("C:\\LIST\\EMPTY", &length), LINK_RT_OK);
    EXPECT_EQ(length, 0);
}

TEST_F(LinkRtCalls, UnformattedDrivesAnswer1301And1302AndListingThen1303) {
    // Written straight into the host folder before the emulator starts, so that the format further
    // down has something to remove. OnPdc() would not do here, as it names the plain PDC's drives.
    WriteText(DrivesOf(Pdc::kUnformatted) / "C" / "OLD.DAT", "old");
    ASSERT_NO_FATAL_FAILURE(Open(Pdc::kUnformatted));
    int length = -1;
    EXPECT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_DISK_C_UNFORMATTED);
    std::vector<char> buffer(LINK_RT_DIRENTRY_SIZE * 4);
    int count = -1;
    // Req_Dir takes no path: it follows the Req_DirDataLen before it. That call tells which drive
    // is unformatted, while this one gives the same code for C and D.
    EXPECT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_DISK_UNFORMATTED);
    EXPECT_EQ(Req_DirDataLen("d:\\", &length), LINK_RT_DISK_D_UNFORMATTED);
    EXPECT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_DISK_UNFORMATTED);
    EXPECT_NE(Req_DefragDisk("D:\\"), LINK_RT_OK);
    EXPECT_NE(Req_FileExist("C:\\OLD.DAT"), LINK_RT_OK);

    ASSERT_EQ(Req_FormatDisk("C:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_OK);
    EXPECT_EQ(length, 0) << "format emptied the drive";
    EXPECT_FALSE(fs::exists(DrivesOf(Pdc::kUnformatted) / "C" / "OLD.DAT"));
    EXPECT_EQ(Req_DefragDisk("C:\\"), LINK_RT_OK);
    // Formatting C must leave D as it was, still unformatted.
    EXPECT_EQ(Req_DirDataLen("d:\\", &length), LINK_RT_DISK_D_UNFORMATTED);
}

TEST_F(LinkRtCalls, InvalidPathsGet1100) {
    // The files named below really exist, so a refusal comes from the form of the path and not
    // from a missing file.
    WriteText(OnPdc("C/BAD/TEST.DAT"), "t");
    WriteText(OnPc("BADEXP/Long name.txt"), "not an 8.3 name");
    WriteText(OnPc("BADEXP/GOOD.DAT"), "good");
    ASSERT_NO_FATAL_FAILURE(Open());
    int length = 0;
    EXPECT_EQ(Req_DirDataLen("C:\\..\\BAD", &length), LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_DirDataLen("CONFIG.INI", &length), LINK_RT_INVALID_PATH);
    // TOOLONGNAME has 11 characters where an 8.3 name allows 8.
    EXPECT_EQ(Req_UploadFile("C:\\BAD\\TOOLONGNAME.DAT", "C:\\BADEXP\\X.DAT", 1, 0),
              LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_UploadFile("C:\\BAD\\TEST.DAT", "C:\\..\\ESCAPE.DAT", 1, 0),
              LINK_RT_INVALID_PATH);
    // The PDC folder is given without a file name, so the copy would be stored under the PC file's
    // own name, which has to be a valid 8.3 name.
    EXPECT_EQ(Req_DownloadFile("C:\\BADEXP\\Long name.txt", "C:\\BAD", 1, 0), LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_DownloadFile("C:\\BADEXP\\GOOD.DAT", "E:\\BAD", 1, 0), LINK_RT_INVALID_PATH);
    // Resolved, this path would lead to the existing TEST.DAT. It must be refused for its "..",
    // and the listing below shows that the file survived.
    EXPECT_EQ(Req_DeleteFile("C:\\BAD\\..\\BAD\\TEST.DAT"), LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_FileExist("c:\\b ad\\test.dat"), LINK_RT_INVALID_PATH);
    EXPECT_EQ(Names(OnPdc("C/BAD")), Texts{"TEST.DAT"});
    // The place where "C:\..\ESCAPE.DAT" would land if ".." were followed out of the PC's root.
    EXPECT_FALSE(fs::exists(PcRoot().parent_path() / "ESCAPE.DAT"));
}

TEST_F(LinkRtCalls, QueryPathsInLowerCaseFindUpperCaseEntries) {
    WriteText(OnPdc("C/ASK/TEST.DAT"), "t");
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Req_FileExist("c:\\ask\\test.dat"), LINK_RT_OK);
    EXPECT_EQ(Req_DirectoryExist("c:\\ask"), LINK_RT_OK);
    EXPECT_EQ(Req_FileExist("c:\\ask\\none.dat"), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_DirectoryExist("c:\\none"), LINK_RT_NOT_FOUND);
    // Only a refusal is required, not a particular code.
    EXPECT_NE(Req_FileExist("c:\\ask"), LINK_RT_OK) << "a directory is not a file";
}

TEST_F(LinkRtCalls, TransfersAreByteExactBothWays) {
    fs::create_directories(OnPdc("D/SCANS"));
    fs::create_directories(OnPc("BACK"));
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        const char* name;
        // The sizes sit at the chunk edges: nothing, one byte, exactly one chunk of 4096, and
        // 3145735 bytes, which is 768 full chunks and a last one of 7.
        std::size_t size;
    } files[] = {
        {"EMPTY.DAT", 0}, {"ONE.DAT", 1}, {"CHUNK.DAT", kChunk}, {"BIG.DAT", 3 * 1024 * 1024 + 7}};
    unsigned seed = 1;
    for (const auto& f : files) {
        // A new seed for each file gives each its own content.
        const std::string content = RandomText(f.size, seed++);
        WriteText(OnPc("OUT") / f.name, content);
        const std::string pc_path = std::string("C:\\OUT\\") + f.name;
        // Download means from the PC to the PDC and names a target folder; upload, below, goes
        // from the PDC to the PC and names the whole target file.
        ASSERT_EQ(Req_DownloadFile(pc_path.c_str(), "D:\\SCANS", 1, 0), LINK_RT_OK) << f.name;
        EXPECT_EQ(ReadText(OnPdc("D/SCANS") / f.name), content) << f.name;
        const std::string pdc_path = std::string("d:\\scans\\") + f.name;
        const std::string back = std::string("C:\\BACK\\") + f.name;
        ASSERT_EQ(Req_UploadFile(pdc_path.c_str(), back.c_str(), 1, 0), LINK_RT_OK) << f.name;
        EXPECT_EQ(ReadText(OnPc("BACK") / f.name), content) << f.name;
    }
    // Nothing but the files themselves is left beside them, at either end.
    EXPECT_EQ(Names(OnPc("BACK")), (Texts{"BIG.DAT", "CHUNK.DAT", "EMPTY.DAT", "ONE.DAT"}));
    EXPECT_EQ(Names(OnPdc("D/SCANS")), Names(OnPc("BACK")));
}

// A copy either way replaces the older file whole; the PDC stores the name in upper case.
TEST_F(LinkRtCalls, ACopyReplacesTheOlderFileEitherWay) {
    WriteText(OnPdc("C/REPL/NEW.DAT"), "older");
    WriteText(OnPc("REPLOUT/new.dat"), "newer");
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Req_DownloadFile("C:\\REPLOUT\\new.dat", "c:\\repl", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadText(OnPdc("C/REPL/NEW.DAT")), "newer");
    // A single name shows that no lower-case twin was made beside NEW.DAT and that nothing
    // temporary stayed behind.
    EXPECT_EQ(Names(OnPdc("C/REPL")), Texts{"NEW.DAT"});

    // Both files are written while the link is open, so the PDC must see a file that appeared on
    // its drive after the session began.
    WriteText(OnPdc("C/REPL/UP.DAT"), "from the device");
    WriteText(OnPc("REPLIN/UP.DAT"), "older on the PC");
    ASSERT_EQ(Req_UploadFile("C:\\REPL\\UP.DAT", "C:\\REPLIN\\UP.DAT", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadText(OnPc("REPLIN/UP.DAT")), "from the device");
    EXPECT_EQ(Names(OnPc("REPLIN")), Texts{"UP.DAT"});
}

// Refused requests change nothing at either end; a delete then takes the file.
TEST_F(LinkRtCalls, DeletesFilesAndRefusesWhatItCannot) {
    WriteText(OnPdc("C/DEL/TEST.DAT"), "t");
    fs::create_directories(OnPc("DELGOT"));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Req_DeleteFile("C:\\DEL\\NONE.DAT"), LINK_RT_NOT_FOUND);
    EXPECT_NE(Req_DeleteFile("C:\\DEL"), LINK_RT_OK) << "a directory is not deleted as a file";
    EXPECT_EQ(Req_UploadFile("C:\\DEL\\NONE.DAT", "C:\\DELGOT\\NONE.DAT", 1, 0), LINK_RT_NOT_FOUND);
    // An upload that finds no source must not leave an empty target file on the PC.
    EXPECT_TRUE(fs::is_empty(OnPc("DELGOT")));
    EXPECT_EQ(Names(OnPdc("C/DEL")), Texts{"TEST.DAT"});
    ASSERT_EQ(Req_DeleteFile("C:\\DEL\\TEST.DAT"), LINK_RT_OK);
    EXPECT_TRUE(fs::is_empty(OnPdc("C/DEL")));
    EXPECT_TRUE(fs::is_directory(OnPdc("C/DEL")));
    EXPECT_EQ(Req_DeleteFile("C:\\DEL\\TEST.DAT"), LINK_RT_NOT_FOUND);
}

TEST_F(LinkRtCalls, MaintenanceCommands) {
    WriteText(OnPdc("D/LOG/DAY1.LOG"), "d");
    // Another test may have left an image on a PDC that serves the whole run. Removing a file that
    // isn't there is no error, so this works on a fresh drive too.
    fs::remove(OnPdc("C/FIRMWARE.BIN"));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Req_DefragDisk("D:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_SetDate(0), LINK_RT_OK);
    // The three answers depend on this order: no image, then a file that is not one, then a good
    // image, which the successful call removes from the drive.
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_NO_FIRMWARE);
    WriteText(OnPdc("C/FIRMWARE.BIN"), "not an image");
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_BAD_FIRMWARE);
    WriteFirmware(OnPdc("C/FIRMWARE.BIN"), "3.2");
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_OK);
    EXPECT_FALSE(fs::exists(OnPdc("C/FIRMWARE.BIN")));
    EXPECT_EQ(Req_FormatDisk("D:\\"), LINK_RT_OK);
    // Formatting empties the drive but keeps its folder, as fs::is_empty throws for a path that
    // doesn't exist.
    EXPECT_TRUE(fs::is_empty(OnPdc("D")));
    EXPECT_EQ(Req_PDC_Info(0, 0, 0, 0, 0), LINK_RT_OK);
}

// A device whose format and firmware check take longer than the library's silence bound says
// BUSY meanwhile: the calls stay alive and return the device's result.
TEST_F(LinkRtCalls, SlowCommandsOutlastTheSilenceBoundAndSucceed) {
    // The drives' folder is known before Open(), so the log and the image are in place when the
    // emulator starts.
    const fs::path slow = DrivesOf(Pdc::kSlow);
    WriteText(slow / "D" / "LOG" / "DAY1.LOG", "d");
    WriteFirmware(slow / "C" / "FIRMWARE.BIN", "4.0");
    ASSERT_NO_FATAL_FAILURE(Open(Pdc::kSlow));
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
    } calls[] = {
        {"format", [] { return Req_FormatDisk("D:\\"); }, LINK_RT_OK},
        {"firmware", [] { return Req_FirmWare(0, 0); }, LINK_RT_OK},
        {"firmware again", [] { return Req_FirmWare(0, 0); }, LINK_RT_NO_FIRMWARE},
    };
    // The calls run in table order: the second firmware call finds no image because the first
    // consumed it, and even that refusal must take the full delay. On Linux a command takes 2500
    // ms against a silence bound of 1000 ms, so each call must last at least 2400 ms.
    for (const auto& c : calls) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(c.call(), c.result) << c.name;
        // It did outlast the silence bound: only BUSY kept it alive.
        EXPECT_GE(std::chrono::steady_clock::now() - started,
                  Slowness() - std::chrono::milliseconds(100))
            << c.name;
    }
    EXPECT_TRUE(fs::is_empty(slow / "D"));
    EXPECT_FALSE(fs::exists(slow / "C" / "FIRMWARE.BIN"));
}

}  // namespace
}  // namespace caddis_test
