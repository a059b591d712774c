// The real device-link library talking to pdcsim over a pseudo-terminal: every one of the
// eighteen functions, the status codes the dialog tells apart produced by their real causes,
// and byte-exact transfers both ways.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <cstring>
#include <functional>
#include <thread>

#include "link_rt/link_rt.h"
#include "protocol/dir_entry.h"
#include "protocol/firmware_image.h"
#include "tests/support/ended_process.h"
#include "tests/support/link_rt_listing.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using caddis_test::EndedProcessId;
using caddis_test::HasTemporaryOf;
using caddis_test::List;
using caddis_test::PdcsimProcess;
using caddis_test::RandomText;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;

constexpr std::size_t kChunk = 4096;  // the largest data chunk on the line

class LinkRtPdcsim : public ::testing::Test {
protected:
    PdcsimProcess sim;
    TempRoot pc;  // the PC's C:\ (folder)

    void SetUp() override {
        ::setenv("CADDIS_DRIVE_C", pc.Path().c_str(), 1);
        ::setenv("LINK_RT_TIMEOUT_MS", "2000", 1);
    }
    void TearDown() override { TX_ClosePort(); }

    fs::path Pdc(const std::string& relative) const { return sim.Root() / relative; }

    // Starts the emulator as COM 1 and opens the link to it.
    void Open(const std::vector<std::string>& options = {}) {
        ASSERT_TRUE(sim.Start(options)) << "pdcsim did not get ready";
        EXPECT_NE(sim.ReadyLine().find(sim.Link().string()), std::string::npos) << sim.ReadyLine();
        ::setenv("LINK_RT_COM1", sim.Link().c_str(), 1);
        ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK);
    }
};

TEST_F(LinkRtPdcsim, OpensReadsTheSerialNumberAndCloses) {
    Open({"--serial-number", "SN-12345"});
    char serial[20] = {};
    ASSERT_EQ(Req_SerialNumber(serial), LINK_RT_OK);
    EXPECT_STREQ(serial, "SN-12345");
    EXPECT_EQ(USB_GetDeviceName(), nullptr) << "a PDC on RS-232 is no cradle";
    EXPECT_EQ(USB_GetDeviceVer(), 0);
    EXPECT_EQ(Req_PDC_Info(0, 0, 0, 0, 0), LINK_RT_OK);
    EXPECT_EQ(TX_ClosePort(), LINK_RT_OK);
    EXPECT_EQ(Req_SerialNumber(serial), LINK_RT_NOT_OPEN);
    // The emulator takes a new session after the old one closed.
    ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK);
    EXPECT_EQ(Req_SerialNumber(serial), LINK_RT_OK);
}

TEST_F(LinkRtPdcsim, LibraryVersionNeedsNoLink) {
    char version[100];
    std::memset(version, 'x', sizeof version);
    TX_GetDllVersion(version);
    const std::size_t length = strnlen(version, sizeof version);
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, sizeof version);
}

TEST_F(LinkRtPdcsim, CradleTellsItsNameAndVersion) {
    ASSERT_TRUE(sim.Start({"--cradle", "--cradle-name", "Test Cradle", "--cradle-version", "31"}));
    ::setenv("LINK_RT_USB", sim.Link().c_str(), 1);
    ASSERT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), LINK_RT_OK);
    ASSERT_NE(USB_GetDeviceName(), nullptr);
    EXPECT_STREQ(USB_GetDeviceName(), "Test Cradle");
    EXPECT_EQ(USB_GetDeviceVer(), 31);
}

TEST_F(LinkRtPdcsim, ListsBothDrivesAndADirectory) {
    WriteText(Pdc("C/DATA/TEST.DAT"), "t");
    WriteText(Pdc("C/CONFIG.INI"), "c");
    WriteText(Pdc("D/LOG/DAY1.LOG"), "d");
    Open();
    int result = 0;
    auto c = List("C:\\", &result);
    ASSERT_EQ(result, LINK_RT_OK);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].name, "CONFIG.INI");
    EXPECT_EQ(c[0].attribute, 0x20);
    EXPECT_EQ(c[1].name, "DATA");
    EXPECT_EQ(c[1].attribute, 0x10);
    auto d = List("d:\\", &result);
    ASSERT_EQ(result, LINK_RT_OK);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].name, "LOG");
    auto data = List("C:\\DATA", &result);
    ASSERT_EQ(result, LINK_RT_OK);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].name, "TEST.DAT");
    int length = -1;
    fs::create_directories(Pdc("C/EMPTY"));
    EXPECT_EQ(Req_DirDataLen("C:\\EMPTY", &length), LINK_RT_OK);
    EXPECT_EQ(length, 0);
}

TEST_F(LinkRtPdcsim, UnformattedDrivesAnswer1301And1302AndListingThen1303) {
    WriteText(Pdc("C/OLD.DAT"), "old");
    Open({"--unformatted", "C", "--unformatted", "d"});
    int length = -1;
    EXPECT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_DISK_C_UNFORMATTED);
    std::vector<char> buffer(28 * 4);
    int count = -1;
    EXPECT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_DISK_UNFORMATTED);
    EXPECT_EQ(Req_DirDataLen("d:\\", &length), LINK_RT_DISK_D_UNFORMATTED);
    EXPECT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_DISK_UNFORMATTED);
    EXPECT_NE(Req_DefragDisk("D:\\"), LINK_RT_OK);
    EXPECT_NE(Req_FileExist("C:\\OLD.DAT"), LINK_RT_OK);

    ASSERT_EQ(Req_FormatDisk("C:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_OK);
    EXPECT_EQ(length, 0) << "format emptied the drive";
    EXPECT_FALSE(fs::exists(Pdc("C/OLD.DAT")));
    EXPECT_EQ(Req_DirDataLen("d:\\", &length), LINK_RT_DISK_D_UNFORMATTED);
}

TEST_F(LinkRtPdcsim, InvalidPathsGet1100) {
    WriteText(Pdc("C/DATA/TEST.DAT"), "t");
    WriteText(pc.Path() / "EXPORT" / "Long name.txt", "not an 8.3 name");
    WriteText(pc.Path() / "EXPORT" / "GOOD.DAT", "good");
    Open();
    int length = 0;
    EXPECT_EQ(Req_DirDataLen("C:\\..\\DATA", &length), LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_DirDataLen("CONFIG.INI", &length), LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_UploadFile("C:\\DATA\\TOOLONGNAME.DAT", "C:\\EXPORT\\X.DAT", 1, 0),
              LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_UploadFile("C:\\DATA\\TEST.DAT", "C:\\..\\ESCAPE.DAT", 1, 0),
              LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_DownloadFile("C:\\EXPORT\\Long name.txt", "C:\\DATA", 1, 0),
              LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_DownloadFile("C:\\EXPORT\\GOOD.DAT", "E:\\DATA", 1, 0), LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_DeleteFile("C:\\DATA\\..\\DATA\\TEST.DAT"), LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_FileExist("c:\\da ta\\test.dat"), LINK_RT_INVALID_PATH);
    EXPECT_TRUE(fs::exists(Pdc("C/DATA/TEST.DAT")));
    EXPECT_FALSE(fs::exists(pc.Path().parent_path() / "ESCAPE.DAT"));
}

TEST_F(LinkRtPdcsim, DefaultQueryPathsInLowerCaseFindUpperCaseEntries) {
    WriteText(Pdc("C/DATA/TEST.DAT"), "t");
    Open();
    EXPECT_EQ(Req_FileExist("c:\\data\\test.dat"), LINK_RT_OK);
    EXPECT_EQ(Req_DirectoryExist("c:\\data"), LINK_RT_OK);
    EXPECT_EQ(Req_FileExist("c:\\data\\none.dat"), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_DirectoryExist("c:\\none"), LINK_RT_NOT_FOUND);
    EXPECT_NE(Req_FileExist("c:\\data"), LINK_RT_OK) << "a directory is not a file";
}

TEST_F(LinkRtPdcsim, TransfersAreByteExactBothWays) {
    fs::create_directories(Pdc("D/SCANS"));
    fs::create_directories(pc.Path() / "BACK");
    Open();
    const struct {
        const char* name;
        std::size_t size;
    } files[] = {
        {"EMPTY.DAT", 0}, {"ONE.DAT", 1}, {"CHUNK.DAT", kChunk}, {"BIG.DAT", 3 * 1024 * 1024 + 7}};
    unsigned seed = 1;
    for (const auto& f : files) {
        const std::string content = RandomText(f.size, seed++);
        WriteText(pc.Path() / "OUT" / f.name, content);
        const std::string pc_path = std::string("C:\\OUT\\") + f.name;
        ASSERT_EQ(Req_DownloadFile(pc_path.c_str(), "D:\\SCANS", 1, 0), LINK_RT_OK) << f.name;
        EXPECT_EQ(ReadText(Pdc("D/SCANS") / f.name), content) << f.name;
        const std::string pdc_path = std::string("d:\\scans\\") + f.name;
        const std::string back = std::string("C:\\BACK\\") + f.name;
        ASSERT_EQ(Req_UploadFile(pdc_path.c_str(), back.c_str(), 1, 0), LINK_RT_OK) << f.name;
        EXPECT_EQ(ReadText(pc.Path() / "BACK" / f.name), content) << f.name;
    }
}

TEST_F(LinkRtPdcsim, DownloadReplacesAndStoresInUpperCase) {
    WriteText(Pdc("C/DATA/NEW.DAT"), "older");
    WriteText(pc.Path() / "OUT" / "new.dat", "newer");
    Open();
    ASSERT_EQ(Req_DownloadFile("C:\\OUT\\new.dat", "c:\\data", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadText(Pdc("C/DATA/NEW.DAT")), "newer");
    EXPECT_FALSE(fs::exists(Pdc("C/DATA/new.dat")));
}

TEST_F(LinkRtPdcsim, DeletesFiles) {
    WriteText(Pdc("C/DATA/TEST.DAT"), "t");
    Open();
    ASSERT_EQ(Req_DeleteFile("C:\\DATA\\TEST.DAT"), LINK_RT_OK);
    EXPECT_FALSE(fs::exists(Pdc("C/DATA/TEST.DAT")));
    EXPECT_EQ(Req_DeleteFile("C:\\DATA\\TEST.DAT"), LINK_RT_NOT_FOUND);
    EXPECT_NE(Req_DeleteFile("C:\\DATA"), LINK_RT_OK) << "a directory is not deleted as a file";
    EXPECT_TRUE(fs::is_directory(Pdc("C/DATA")));
}

TEST_F(LinkRtPdcsim, MaintenanceCommands) {
    WriteText(Pdc("D/LOG/DAY1.LOG"), "d");
    Open();
    EXPECT_EQ(Req_DefragDisk("D:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_SetDate(0), LINK_RT_OK);
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_NO_FIRMWARE);
    WriteText(Pdc("C/FIRMWARE.BIN"), "not an image");
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_BAD_FIRMWARE);
    const auto image = proto::MakeFirmwareFile("3.2", std::vector<std::uint8_t>(10000, 7));
    WriteText(Pdc("C/FIRMWARE.BIN"), std::string(image.begin(), image.end()));
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_OK);
    EXPECT_FALSE(fs::exists(Pdc("C/FIRMWARE.BIN")));
    EXPECT_EQ(Req_FormatDisk("D:\\"), LINK_RT_OK);
    EXPECT_TRUE(fs::is_empty(Pdc("D")));
    EXPECT_EQ(Req_PDC_Info(0, 0, 0, 0, 0), LINK_RT_OK);
}

// A device whose format and firmware check take longer than the library's silence bound says
// BUSY meanwhile: the calls stay alive and return the device's result.
TEST_F(LinkRtPdcsim, SlowCommandsOutlastTheSilenceBoundAndSucceed) {
    constexpr int kSilenceMs = 1000;
    constexpr int kSlowMs = 2500;
    ::setenv("LINK_RT_TIMEOUT_MS", std::to_string(kSilenceMs).c_str(), 1);
    WriteText(Pdc("D/LOG/DAY1.LOG"), "d");
    const auto image = proto::MakeFirmwareFile("4.0", std::vector<std::uint8_t>(5000, 3));
    WriteText(Pdc("C/FIRMWARE.BIN"), std::string(image.begin(), image.end()));
    Open({"--slow-ms", std::to_string(kSlowMs)});
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
    } slow[] = {
        {"format", [] { return Req_FormatDisk("D:\\"); }, LINK_RT_OK},
        {"firmware", [] { return Req_FirmWare(0, 0); }, LINK_RT_OK},
        {"firmware again", [] { return Req_FirmWare(0, 0); }, LINK_RT_NO_FIRMWARE},
    };
    for (const auto& c : slow) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(c.call(), c.result) << c.name;
        // It did outlast the silence bound: only BUSY kept it alive.
        EXPECT_GE(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(kSlowMs - 100))
            << c.name;
    }
    EXPECT_TRUE(fs::is_empty(Pdc("D")));
    EXPECT_FALSE(fs::exists(Pdc("C/FIRMWARE.BIN")));
}

// Req_SetDate's time is seconds since 1970 UTC, sent as the PC's local time. West of UTC its
// first seconds are in the last hours of 1969, which the device's clock holds like any other
// time: the file written next carries it, in the listing as local time and on the host as the
// moment itself.
TEST_F(LinkRtPdcsim, SetDateTakesTheFirstSecondsSince1970WestOfUtc) {
    const char* old_zone = std::getenv("TZ");
    const std::string restore = old_zone ? old_zone : "";
    ::setenv("TZ", "XST8", 1);  // eight hours west of UTC, no daylight saving; pdcsim inherits it
    ::tzset();
    WriteText(pc.Path() / "NEW.DAT", "n");
    Open();
    EXPECT_EQ(Req_SetDate(-1), LINK_RT_BAD_ARGUMENT);
    ASSERT_EQ(Req_SetDate(1), LINK_RT_OK);
    ASSERT_EQ(Req_DownloadFile("C:\\NEW.DAT", "C:\\", 1, 0), LINK_RT_OK);
    int length = 0;
    ASSERT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_OK);
    ASSERT_EQ(length, LINK_RT_DIRENTRY_SIZE);
    unsigned char record[LINK_RT_DIRENTRY_SIZE];
    int count = 0;
    ASSERT_EQ(Req_Dir(reinterpret_cast<char*>(record), &count), LINK_RT_OK);
    EXPECT_EQ(record[20] | record[21] << 8, 1969);
    EXPECT_EQ(record[22], 12);
    EXPECT_EQ(record[23], 31);
    EXPECT_EQ(record[24], 16);
    struct stat written {};
    ASSERT_EQ(::stat(Pdc("C/NEW.DAT").c_str(), &written), 0);
    EXPECT_GE(written.st_mtime, 1);
    EXPECT_LT(written.st_mtime, 60) << "seconds after the clock was set to 1";

    // The last second the argument can name is a time the device takes too.
    EXPECT_EQ(Req_SetDate(std::numeric_limits<int>::max()), LINK_RT_OK);
    if (old_zone)
        ::setenv("TZ", restore.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Kills the emulator from another thread as soon as started() holds (the transfer has begun).
class KillWhenStarted {
public:
    KillWhenStarted(PdcsimProcess& sim, std::function<bool()> started)
        : thread_([this, &sim, started = std::move(started)] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (!started() && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              killed_mid_transfer_ = started();
              sim.Kill();
          }) {}
    ~KillWhenStarted() {
        if (thread_.joinable()) thread_.join();
    }
    // True when the kill came while the transfer was under way.
    bool Wait() {
        thread_.join();
        return killed_mid_transfer_;
    }

private:
    std::atomic<bool> killed_mid_transfer_{false};
    std::thread thread_;
};

TEST_F(LinkRtPdcsim, EmulatorKilledMidDownloadGives2000AndKeepsTheOlderFile) {
    WriteText(Pdc("C/DATA/BIG.DAT"), "older");
    WriteText(pc.Path() / "OUT" / "BIG.DAT", RandomText(24 * 1024 * 1024, 3));
    Open();
    const auto dir = Pdc("C/DATA");
    KillWhenStarted killer(sim, [&] { return HasTemporaryOf(dir, "BIG.DAT"); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Req_DownloadFile("C:\\OUT\\BIG.DAT", "C:\\DATA", 1, 0), LINK_RT_CONNECTION_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_TRUE(killer.Wait()) << "the transfer ended before the emulator could be killed";
    EXPECT_EQ(ReadText(dir / "BIG.DAT"), "older");
    // Restarted, the emulator has taken its temporary back and answers a new open.
    ASSERT_TRUE(sim.Start());
    EXPECT_FALSE(HasTemporaryOf(dir, "BIG.DAT"));
    ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK);
    EXPECT_EQ(Req_FileExist("C:\\DATA\\BIG.DAT"), LINK_RT_OK);
}

TEST_F(LinkRtPdcsim, EmulatorKilledMidUploadGives2000AndKeepsTheOlderFile) {
    WriteText(Pdc("C/DATA/BIG.DAT"), RandomText(24 * 1024 * 1024, 4));
    WriteText(pc.Path() / "BACK" / "BIG.DAT", "older");
    Open();
    const auto dir = pc.Path() / "BACK";
    KillWhenStarted killer(sim, [&] { return HasTemporaryOf(dir, "BIG.DAT"); });
    EXPECT_EQ(Req_UploadFile("C:\\DATA\\BIG.DAT", "C:\\BACK\\BIG.DAT", 1, 0),
              LINK_RT_CONNECTION_FAIL);
    ASSERT_TRUE(killer.Wait()) << "the transfer ended before the emulator could be killed";
    EXPECT_EQ(ReadText(dir / "BIG.DAT"), "older");
    EXPECT_FALSE(HasTemporaryOf(dir, "BIG.DAT")) << "the library removes its temporary";
}

}  // namespace

// Links planted at every name either end writes, and at the folders: transfers either go
// through without writing through a link or are refused, and nothing outside the two roots
// changes. The user's own link among the PC's folders is followed.
TEST_F(LinkRtPdcsim, PlantedLinksChangeNothingOutsideTheRoots) {
    TempRoot outside;
    const fs::path victim = outside.Path() / "VICTIM.TXT";
    WriteText(victim, "outside");
    WriteText(Pdc("C/DATA/TEST.DAT"), "from the device");
    WriteText(pc.Path() / "EXPORT" / "NEW.DAT", "from the PC");
    fs::create_directories(pc.Path() / "BACKUP");
    fs::create_symlink(victim, pc.Path() / "BACKUP" / "TEST.DAT");
    fs::create_directory_symlink(pc.Path() / "BACKUP", pc.Path() / "LATEST");
    fs::create_directory_symlink(outside.Path(), pc.Path() / "AWAY");
    fs::create_symlink(victim, Pdc("C/DATA/NEW.DAT"));
    fs::create_directory_symlink(outside.Path(), Pdc("C/OUT"));
    Open();
    // The names both ends once wrote their temporaries under, predictable from the process.
    fs::create_symlink(victim,
                       pc.Path() / "BACKUP" / (".TEST.DAT.caddis-" + std::to_string(::getpid())));
    fs::create_symlink(victim, Pdc("C/DATA/.NEW.DAT." + std::to_string(sim.Pid()) + ".part"));

    EXPECT_EQ(Req_UploadFile("C:\\DATA\\TEST.DAT", "C:\\BACKUP\\TEST.DAT", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadText(pc.Path() / "BACKUP" / "TEST.DAT"), "from the device");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(pc.Path() / "BACKUP" / "TEST.DAT")));
    EXPECT_EQ(Req_UploadFile("C:\\DATA\\TEST.DAT", "C:\\LATEST\\AGAIN.DAT", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadText(pc.Path() / "BACKUP" / "AGAIN.DAT"), "from the device");
    EXPECT_EQ(Req_UploadFile("C:\\DATA\\TEST.DAT", "C:\\AWAY\\TEST.DAT", 1, 0),
              LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_DownloadFile("C:\\EXPORT\\NEW.DAT", "C:\\DATA", 1, 0), LINK_RT_OK);
    EXPECT_EQ(ReadText(Pdc("C/DATA/NEW.DAT")), "from the PC");
    EXPECT_NE(Req_DownloadFile("C:\\EXPORT\\NEW.DAT", "C:\\OUT", 1, 0), LINK_RT_OK);

    EXPECT_EQ(ReadText(victim), "outside");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()), 1);
}

// A temporary that a killed program of ours left goes with the next transfer into its folder.
TEST_F(LinkRtPdcsim, UploadTakesBackTemporariesAKilledProgramLeft) {
    WriteText(Pdc("C/DATA/TEST.DAT"), "from the device");
    const std::string left =
        ".BIG.DAT.caddis-" + std::to_string(EndedProcessId()) + "-0123456789abcdef";
    WriteText(pc.Path() / "BACKUP" / left, "half");
    Open();
    EXPECT_EQ(Req_UploadFile("C:\\DATA\\TEST.DAT", "C:\\BACKUP\\TEST.DAT", 1, 0), LINK_RT_OK);
    EXPECT_FALSE(fs::exists(pc.Path() / "BACKUP" / left));
    EXPECT_EQ(ReadText(pc.Path() / "BACKUP" / "TEST.DAT"), "from the device");
}

// The demo that ./run opens: its PDC data answers the operator's tour.
TEST_F(LinkRtPdcsim, DemoDataServesTheOperatorsTour) {
    const fs::path demo = CADDIS_DEMO_DIR;
    fs::create_directories(sim.Root());
    fs::copy(demo / "pdc", sim.Root(), fs::copy_options::recursive);
    fs::copy(demo / "pc", pc.Path(), fs::copy_options::recursive);
    fs::create_directories(pc.Path() / "BACKUP");
    Open();
    int result = 0;
    for (const char* root : {"C:\\", "d:\\"}) {
        const auto entries = List(root, &result);
        ASSERT_EQ(result, LINK_RT_OK) << root;
        EXPECT_GE(entries.size(), 2u) << root;
    }
    const auto data = List("C:\\DATA", &result);
    ASSERT_EQ(result, LINK_RT_OK);
    ASSERT_FALSE(data.empty());
    const std::string pdc_file = "C:\\DATA\\" + data[0].name;
    const std::string pc_file = "C:\\BACKUP\\" + data[0].name;
    EXPECT_EQ(Req_UploadFile(pdc_file.c_str(), pc_file.c_str(), 1, 0), LINK_RT_OK);
    EXPECT_EQ(Req_DownloadFile("C:\\EXPORT\\ORDERS.CSV", "D:\\SCANS", 1, 0), LINK_RT_OK);
    EXPECT_EQ(Req_DownloadFile("C:\\EXPORT\\Price list 2026.txt", "D:\\SCANS", 1, 0),
              LINK_RT_INVALID_PATH);
    EXPECT_EQ(Req_FileExist("c:\\data\\test.dat"), LINK_RT_OK);
    EXPECT_EQ(Req_DirectoryExist("c:\\data"), LINK_RT_OK);
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_OK) << "the staged demo image is a good one";
}
