// caddis-cli dock over a paced line (linesim, pdcsim on its far end): a device pulled from its
// cradle halfway through a big file, and SIGTERM (systemd stopping the unit) in the middle of
// one. Nothing is lost on either side, nothing is deleted that is not byte-exact on the PC,
// nothing stays under a final name, and the next dock continues the big file from its part.
#include <csignal>
#include <memory>
#include <thread>

#include "tests/cli/dock_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/linesim_process.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/pdcsim_trace.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

constexpr const char* kBaud = "230400";
constexpr std::size_t kBig = 96 * 1024;  // large enough to be continued after a cut
constexpr std::size_t kSmall = 3000;

class DockOnALine : public ::testing::Test, public DockPlace {
protected:
    void SetUp() override {
        // Random bytes: what crosses the line is the files' size, compressed or not.
        WriteText(Scans() / "A.DAT", RandomText(kSmall, 1));
        WriteText(Scans() / "B.DAT", RandomText(kSmall, 2));
        WriteText(Scans() / "BIG.DAT", RandomText(kBig, 3));
        before_ = FilesBelow(Scans());
        WriteProfile("remove_after_copy = true\n[[collect]]\npath = 'C:\\SCANS\\*.DAT'\n");
    }

    // linesim with these further options, and pdcsim on its far end tracing to trace.
    void StartLine(const std::vector<std::string>& line_options, const fs::path& trace) {
        std::vector<std::string> options = {"--baud", kBaud};
        options.insert(options.end(), line_options.begin(), line_options.end());
        line_ = std::make_unique<LinesimProcess>(line_dir_, options);
        sim_.ServePort(line_->link_b());
        ASSERT_NO_FATAL_FAILURE(StartDevice(trace));
    }
    // The device (again) on the same drives, as when it is docked again.
    void StartDevice(const fs::path& trace) {
        sim_.TraceTo(trace);
        ASSERT_TRUE(sim_.Start({"--baud", kBaud, "--serial-number", "SN-42"}));
    }

    std::vector<std::string> Dock(std::vector<std::string> args = {}) const {
        args.insert(args.begin(), {"--baud", kBaud, "--timeout-ms", "1000"});
        std::vector<std::string> argv = {BuildPath("CADDIS_CLI_PATH")};
        const auto dock = DockArgs(line_->link_a(), args);
        argv.insert(argv.end(), dock.begin(), dock.end());
        return argv;
    }
    CliResult RunDock(std::vector<std::string> args = {}) const {
        Child child(Dock(std::move(args)), DockOptions());
        return child.Wait(std::chrono::seconds(90));
    }

    // After a dock that did not end: nothing lost, the big file's part kept on the PC and
    // nothing under its name, every file still on the device.
    void ExpectBigFileHeldAsAPart() const {
        ExpectNothingLost(before_, Scans(), Folder());
        EXPECT_FALSE(fs::exists(Folder() / "BIG.DAT"));
        EXPECT_TRUE(HoldsPartOf(Folder(), "BIG.DAT")) << ::testing::PrintToString(Names(Folder()));
        EXPECT_EQ(FilesBelow(Scans()), before_) << "nothing deleted before the dock ended";
    }

    // The next dock: everything byte-exact on the PC and gone from the device; the big file
    // continued from its part rather than sent whole (the device's trace of that dock).
    void ExpectTheNextDockCompletes(const fs::path& trace) {
        ASSERT_NO_FATAL_FAILURE(StartDevice(trace));
        const CliResult r = RunDock({"--json"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(FilesBelow(Folder()), before_);
        EXPECT_TRUE(FilesBelow(Scans()).empty());
        EXPECT_EQ(JsonPick(r.out, "[c['from'] for c in d['collected']]"),
                  R"(["C:\\SCANS\\BIG.DAT"])")
            << "the small ones were there already";
        EXPECT_EQ(JsonPick(r.out, "len(d['removed'])"), "3");
        EXPECT_EQ(Names(Folder()), (std::vector<std::string>{"A.DAT", "B.DAT", "BIG.DAT"}))
            << "no part left";
        const auto carried = StreamBytesOfLast(trace, "GET_FILES", '>');
        EXPECT_GT(carried, 0u);
        EXPECT_LT(carried, kBig) << "the big file went whole again";
    }

    fs::path Scans() const { return sim_.Root() / "C" / "SCANS"; }
    fs::path Folder() const { return Spool() / "SN-42"; }

    TempRoot line_dir_;
    std::unique_ptr<LinesimProcess> line_;
    PdcsimProcess sim_;
    std::map<std::string, std::string> before_;
};

// linesim cuts the line for good once this many bytes crossed it: the two small files and about
// half of the big one.
TEST_F(DockOnALine, ADevicePulledHalfwayLosesNothingAndTheNextDockContinuesTheBigFile) {
    const std::uint64_t cut_after = 2 * kSmall + kBig / 2;
    ASSERT_NO_FATAL_FAILURE(
        StartLine({"--cut-after", std::to_string(cut_after)}, Pc() / "first.trace"));
    const CliResult r = RunDock({"--json"});
    EXPECT_EQ(r.exit, 6) << r.err;  // the line failed
    EXPECT_EQ(JsonPick(r.out, "sorted(c['from'] for c in d['collected'])"),
              R"(["C:\\SCANS\\A.DAT", "C:\\SCANS\\B.DAT"])");
    EXPECT_EQ(JsonPick(r.out, "d['removed']"), "[]");
    ASSERT_NO_FATAL_FAILURE(ExpectBigFileHeldAsAPart());

    // Docked again: the line back, the device started again on the same drives.
    sim_.Stop();
    line_->Signal(SIGUSR1);
    ExpectTheNextDockCompletes(Pc() / "second.trace");
}

// systemd stops the unit (the device went away, or the machine shuts down): SIGTERM, once the
// device's trace shows the big file on its way.
TEST_F(DockOnALine, SigtermMidwayKeepsThePartAndTheNextDockCompletes) {
    const fs::path trace = Pc() / "first.trace";
    ASSERT_NO_FATAL_FAILURE(StartLine({}, trace));
    Child dock(Dock(), DockOptions());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (StreamBytesOfLast(trace, "GET_FILES", '>') < 2 * kSmall + kBig / 4 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(StreamBytesOfLast(trace, "GET_FILES", '>'), 2 * kSmall + kBig / 4)
        << "the big file never went";
    dock.Signal(SIGTERM);
    const CliResult r = dock.Wait(std::chrono::seconds(30));
    EXPECT_EQ(r.exit, 130) << r.err;
    EXPECT_NE(r.err.find("GET C:\\SCANS\\BIG.DAT to "), std::string::npos) << r.err;
    ASSERT_NO_FATAL_FAILURE(ExpectBigFileHeldAsAPart());

    sim_.Stop();
    ExpectTheNextDockCompletes(Pc() / "second.trace");
}

}  // namespace
}  // namespace caddis_test
