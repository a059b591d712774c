// The messages of failures that real causes produce: an unformatted drive, a PC file whose name
// is no 8.3 name, the emulator killed in the middle of a batch.
#include <atomic>
#include <thread>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;

class Failures : public EndToEnd {
protected:
    void PreparePcDrive() override {
        WriteText(Pc("EXPORT/REPORT.HTML"), "<p>not an 8.3 name</p>");
        WriteText(Pc("EXPORT/A.DAT"), "first of the batch");
        // At 24 MiB this file keeps the download busy long enough for the polling thread to catch
        // its temporary; A.DAT and C.DAT are a few bytes each.
        WriteText(Pc("EXPORT/B.DAT"), RandomText(24 * 1024 * 1024, 3));
        WriteText(Pc("EXPORT/C.DAT"), "third of the batch");
    }
    // Both drives hold something, so that Req_Dir lists their roots.
    void PreparePdcDrives() {
        WriteText(Pdc("C/DATA/OLD.DAT"), "old");
        WriteText(Pdc("D/LOG/DAY1.LOG"), "d");
    }
};

TEST_F(Failures, UnformattedDriveC) {
    PreparePdcDrives();
    // A failed ASSERT inside the helper only returns from the helper, so this wrapper is what ends
    // the test when the link did not open.
    ASSERT_NO_FATAL_FAILURE(OpenOnThirdComItem({"--unformatted", "C"}));
    Click(dlg, IDC_REQ_DIR);
    EXPECT_EQ(messages.Texts(), (Items{"Disk C is unformat. (Req_DirDataLen)"}));
    EXPECT_EQ(ListOf(IDC_PDC_DIRS), (Items{"D:\\LOG"})) << "drive D is listed after the message";
}

TEST_F(Failures, InvalidPcNameIsRefused) {
    PreparePdcDrives();
    ASSERT_NO_FATAL_FAILURE(OpenOnThirdComItem());
    ListPdcDirectory("C:\\DATA");
    Select(IDC_PC_DIRS, "EXPORT");
    Select(IDC_PC_FILES, "REPORT.HTML");
    Click(dlg, IDC_DOWNLOAD);
    EXPECT_EQ(messages.Texts(), (Items{"Download file fail. (Invalid Path)"}));
    EXPECT_EQ(ListOf(IDC_PDC_FILES), (Items{"OLD.DAT"}));
    // REPORT.HTM is the name that cutting the extension to three letters would give, so this also
    // rules out a silently shortened copy.
    EXPECT_FALSE(fs::exists(Pdc("C/DATA/REPORT.HTM")));
}

TEST_F(Failures, EmulatorKilledMidBatch) {
    PreparePdcDrives();
    ASSERT_NO_FATAL_FAILURE(OpenOnThirdComItem());
    ListPdcDirectory("C:\\DATA");
    // No message so far means that the first one read after the download belongs to the download.
    ASSERT_EQ(messages.Texts(), Items{});
    Select(IDC_PC_DIRS, "EXPORT");
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) Select(IDC_PC_FILES, name);

    // The emulator dies once the second file's temporary has appeared on its drive.
    std::atomic<bool> killed_mid_file{false};
    // Click returns only when the download handler has ended, so the kill has to come from a
    // second thread.
    std::thread killer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto started = [&] {
            std::error_code ec;
            // The error_code overloads keep a directory that changes during the scan from
            // throwing, which would end the process from this thread; an error just counts as not
            // started.
            for (fs::directory_iterator it(Pdc("C/DATA"), ec), end; !ec && it != end;
                 it.increment(ec)) {
                const auto name = it->path().filename().string();
                // The temporary's name contains B.DAT but is not equal to it; the finished file
                // does not count.
                if (name != "B.DAT" && name.find("B.DAT") != std::string::npos) return true;
            }
            return false;
        };
        while (!started() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Looking again just before the kill tells a transfer still running from a timeout or a
        // file already finished.
        killed_mid_file = started();
        sim.Kill();
    });
    Click(dlg, IDC_DOWNLOAD);
    // Join before any ASSERT can return, since destroying a joinable thread terminates the
    // program.
    killer.join();
    ASSERT_TRUE(killed_mid_file) << "the batch ended before the emulator could be killed";
    ASSERT_FALSE(messages.Texts().empty());
    EXPECT_EQ(messages.Texts()[0], "Download file fail. (Connection Fail)");
    std::cout << "messages: " << ::testing::PrintToString(messages.Texts()) << "\n";
    EXPECT_EQ(ReadText(Pdc("C/DATA/A.DAT")), "first of the batch");
    EXPECT_FALSE(fs::exists(Pdc("C/DATA/B.DAT")));
    EXPECT_FALSE(fs::exists(Pdc("C/DATA/C.DAT"))) << "the batch stops at the first failure";
}

}  // namespace
}  // namespace caddis_test
