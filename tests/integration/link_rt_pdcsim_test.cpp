// The real device-link library talking to pdcsim over a pseudo-terminal, where only Linux can
// go: a clock set in another time zone, the emulator killed mid-transfer, links planted at the
// names either end writes, and the demo's data. What the Windows library's tests share with
// these is link_rt_calls_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <functional>
#include <thread>

#include "link_rt/link_rt.h"
#include "protocol/dir_entry.h"
#include "tests/support/ended_process.h"
#include "tests/support/link_rt_listing.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"
#include "tests/support/build_paths.h"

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
    const fs::path demo =
        fs::path(caddis_test::BuildPath("CADDIS_SOURCE_DIR")) / "scripts" / "demo";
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
