// get, sync and several devices at once: what arrives on the PC, byte for byte, and what does
// not move.
#include <sys/stat.h>

#include <memory>

#include "tests/cli/cli_fixture.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

TEST_F(CliTest, GetTakesWildcardsWithoutRegardToCaseIntoTheFolder) {
    // The pattern is in lower case while the device's names are in upper case; NOTES.TXT and the
    // folder OLD, also in DATA, must stay behind.
    const CliResult r =
        Cli({"--json", "get", "c:\\data\\scan*.dat", "C:\\CONFIG.INI", Pc().string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Names(Pc()), (std::vector<std::string>{"CONFIG.INI", "SCAN1.DAT", "SCAN2.DAT"}));
    EXPECT_EQ(ReadText(Pc() / "SCAN2.DAT"), ReadText(C() / "DATA" / "SCAN2.DAT"));
    // The list follows the order of the arguments, the wildcard's matches first and CONFIG.INI
    // last, and gives the names in the device's case rather than as typed.
    EXPECT_EQ(JsonPick(r.out, "[c['from'] for c in d['copied']]"),
              R"(["C:\\DATA\\SCAN1.DAT", "C:\\DATA\\SCAN2.DAT", "C:\\CONFIG.INI"])");
}

TEST_F(CliTest, GetRecursiveRecreatesTheSubfolders) {
    // A named folder is recreated under the destination, so its files land in DATA there and not
    // directly in the PC folder.
    CliResult r = Cli({"get", "-r", "C:\\DATA", Pc().string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Names(Pc() / "DATA"),
              (std::vector<std::string>{"NOTES.TXT", "OLD", "SCAN1.DAT", "SCAN2.DAT"}));
    EXPECT_EQ(ReadText(Pc() / "DATA" / "OLD" / "SCAN0.DAT"), "older scan\n");

    // A drive root brings the drive's contents, not a folder named after it.
    r = Cli({"get", "-r", "C:", (Pc() / "all").string()});
    EXPECT_EQ(r.exit, 7);  // no such PC folder
    fs::create_directories(Pc() / "all");
    r = Cli({"get", "-r", "C:", (Pc() / "all").string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Names(Pc() / "all"), (std::vector<std::string>{"CONFIG.INI", "DATA"}));
    EXPECT_TRUE(fs::exists(Pc() / "all" / "DATA" / "OLD" / "SCAN0.DAT"));
}

TEST_F(CliTest, GetGoesOnPastAnArgumentThatMatchesNothing) {
    const CliResult r = Cli({"get", "C:\\DATA\\*.XYZ", "C:\\DATA\\SCAN1.DAT", Pc().string()});
    // 5 is the exit code for not found. It is kept although the second argument succeeds, and the
    // copy checked below shows that the failure did not stop the run.
    EXPECT_EQ(r.exit, 5);
    EXPECT_NE(r.err.find("*.XYZ"), std::string::npos) << r.err;
    EXPECT_EQ(Names(Pc()), std::vector<std::string>{"SCAN1.DAT"});
}

// Drops the fraction of a second, because a copy keeps the device's time only to the second and
// the full times could differ.
std::time_t ModifiedSeconds(const fs::path& path) {
    struct stat facts {};
    ::stat(path.c_str(), &facts);
    return facts.st_mtim.tv_sec;
}

TEST_F(CliTest, SyncCopiesWhatIsNewOrChangedAndASecondRunMovesNothing) {
    // Nothing creates this folder beforehand: sync makes it, whereas get exits with 7 when its PC
    // folder is missing.
    const fs::path mirror = Pc() / "mirror";
    CliResult r = Cli({"--json", "sync", "C:\\DATA", mirror.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The four are NOTES.TXT, SCAN1.DAT, SCAN2.DAT and OLD\SCAN0.DAT: sync goes into subfolders
    // without being given -r.
    EXPECT_EQ(JsonPick(r.out, "len(d['copied'])"), "4");
    EXPECT_EQ(JsonPick(r.out, "d['unchanged']"), "0");
    EXPECT_EQ(ReadText(mirror / "OLD" / "SCAN0.DAT"), "older scan\n");
    // A copy carries the device's modification time (to the second).
    EXPECT_EQ(ModifiedSeconds(mirror / "SCAN1.DAT"), ModifiedSeconds(C() / "DATA" / "SCAN1.DAT"));

    r = Cli({"--json", "sync", "C:\\DATA", mirror.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(JsonPick(r.out, "d['copied']"), "[]");
    EXPECT_EQ(JsonPick(r.out, "d['unchanged']"), "4");

    // A changed size, an older time of the same size, and a new file move; nothing else does.
    WriteText(C() / "DATA" / "SCAN1.DAT", "first scan, then more\n");
    WriteText(C() / "DATA" / "NEW.DAT", "new\n");
    const auto notes = C() / "DATA" / "NOTES.TXT";
    // The content and size stay as they were and only the time moves, 30 hours back. A sync that
    // copied only newer files would pass over this one.
    fs::last_write_time(notes, fs::last_write_time(notes) - std::chrono::hours(30));
    WriteText(mirror / "SCAN2.DAT", "a local edit\n");  // another size: the device wins
    r = Cli({"--json", "sync", "C:\\DATA", mirror.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    // Four backslashes here reach Python as two inside quotes, which is one backslash, so the
    // split leaves the bare file name. Sorting keeps the check free of the copying order.
    // OLD\SCAN0.DAT is absent because nothing touched it.
    EXPECT_EQ(JsonPick(r.out, "sorted(c['from'].split('\\\\')[-1] for c in d['copied'])"),
              R"(["NEW.DAT", "NOTES.TXT", "SCAN1.DAT", "SCAN2.DAT"])");
    EXPECT_EQ(ReadText(mirror / "SCAN1.DAT"), "first scan, then more\n");
    EXPECT_EQ(ReadText(mirror / "SCAN2.DAT"), "second scan, longer\n");
    EXPECT_EQ(ModifiedSeconds(mirror / "NOTES.TXT"), ModifiedSeconds(notes));

    r = Cli({"sync", "C:\\DATA", mirror.string()});
    EXPECT_EQ(r.exit, 0) << r.err;
    // The five are the four files of the first run and NEW.DAT. The folder goes through CliPath
    // because the program prints it in its flavour's form.
    EXPECT_EQ(r.out, "0 copied, 5 unchanged, into " + CliPath(mirror) + "\n");
}

TEST_F(CliTest, SyncOfADirectoryThatIsNotThere) {
    const CliResult r = Cli({"sync", "C:\\NODIR", (Pc() / "m").string()});
    EXPECT_EQ(r.exit, 5) << r.err;
}

// Four emulators at once: one command, four links on four threads, each device's files under
// its serial number, and one summary.
class FourDevices : public ::testing::Test {
protected:
    static constexpr int kDevices = 4;
    // The index i ties a device together: its place in sims_, its serial number SN-i and its
    // contents, which the tests use to work out what each folder should hold.
    void SetUp() override {
        for (int i = 0; i < kDevices; ++i) {
            auto sim = std::make_unique<PdcsimProcess>();
            // The size runs from 150,000 to 153,000 bytes and the seed changes with i, so a file
            // that landed in another device's folder would not compare equal.
            WriteText(sim->Root() / "C" / "DATA" / "SCAN.DAT", RandomText(150'000 + 1000 * i, i));
            WriteText(sim->Root() / "C" / "DATA" / "DAY.LOG", "log " + std::to_string(i));
            fs::create_directories(sim->Root() / "D");
            // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can index
            // sims_ up to kDevices without checking its size.
            ASSERT_TRUE(sim->Start({"--serial-number", "SN-" + std::to_string(i)}));
            sims_.push_back(std::move(sim));
        }
    }
    std::vector<std::string> Ports(std::vector<std::string> args) const {
        std::vector<std::string> all;
        // Device i gets port number i + 1, so the four take COM1 to COM4 under Wine. The order of
        // the options is the order of sims_, which the checks on d['devices'] rely on.
        for (std::size_t i = 0; i < sims_.size(); ++i)
            all.insert(all.end(), {"--port", CliPort(sims_[i]->Link(), static_cast<int>(i) + 1)});
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    std::vector<std::unique_ptr<PdcsimProcess>> sims_;
    TempRoot pc_;
};

TEST_F(FourDevices, GetFromEveryDeviceIntoItsSerialNumbersFolder) {
    const CliResult r = RunCli(Ports({"--json", "get", "C:\\DATA\\*.DAT", pc_.Path().string()}));
    ASSERT_EQ(r.exit, 0) << r.err;
    for (int i = 0; i < kDevices; ++i) {
        const fs::path mine = pc_.Path() / ("SN-" + std::to_string(i));
        EXPECT_EQ(ReadText(mine / "SCAN.DAT"),
                  ReadText(sims_[i]->Root() / "C" / "DATA" / "SCAN.DAT"))
            << i;
        // DAY.LOG is on every device but does not match *.DAT.
        EXPECT_FALSE(fs::exists(mine / "DAY.LOG"));
    }
    // The devices are reported in the order of their --port options, whichever thread finishes
    // first.
    EXPECT_EQ(JsonPick(r.out, "[x['serial_number'] for x in d['devices']]"),
              R"(["SN-0", "SN-1", "SN-2", "SN-3"])");
    // Five zeros: one for each device, then the exit code of the whole command.
    EXPECT_EQ(JsonPick(r.out, "[x['exit'] for x in d['devices']] + [d['exit']]"),
              "[0, 0, 0, 0, 0]");
}

TEST_F(FourDevices, SyncEveryDeviceIntoItsOwnFolderTwice) {
    const std::string mirror = (pc_.Path() / "mirror").string();
    CliResult r = RunCli(Ports({"--json", "sync", "C:\\DATA", mirror}));
    ASSERT_EQ(r.exit, 0) << r.err;
    // Two for each device, SCAN.DAT and DAY.LOG.
    EXPECT_EQ(JsonPick(r.out, "[len(x['result']['copied']) for x in d['devices']]"),
              "[2, 2, 2, 2]");
    for (int i = 0; i < kDevices; ++i)
        EXPECT_EQ(ReadText(pc_.Path() / "mirror" / ("SN-" + std::to_string(i)) / "DAY.LOG"),
                  "log " + std::to_string(i));
    r = RunCli(Ports({"--json", "sync", "C:\\DATA", mirror}));
    ASSERT_EQ(r.exit, 0) << r.err;
    // The second run finds nothing to copy only if each device is compared with its own SN-
    // folder, as SCAN.DAT has a different size on each.
    EXPECT_EQ(JsonPick(r.out, "[len(x['result']['copied']) for x in d['devices']]"),
              "[0, 0, 0, 0]");
}

TEST_F(FourDevices, PutToEveryDeviceAndTheWorstExitCodeWins) {
    WriteText(pc_.Path() / "PRICES.DAT", "prices\n");
    // SetUp gives every device an empty D, so this folder exists on device 2 alone.
    fs::create_directories(sims_[2]->Root() / "D" / "IN");
    // Only device 2 has D:\IN: the others answer not found.
    CliResult r = RunCli(Ports({"put", (pc_.Path() / "PRICES.DAT").string(), "D:\\IN"}));
    // Three devices end with 5 and one with 0, and the command takes the worst. The file on device
    // 2 shows that the others' failures did not hold it back.
    EXPECT_EQ(r.exit, 5) << r.err;
    EXPECT_EQ(ReadText(sims_[2]->Root() / "D" / "IN" / "PRICES.DAT"), "prices\n");
    EXPECT_NE(r.out.find("1 of 4 devices ok"), std::string::npos) << r.out;

    r = RunCli(Ports({"put", (pc_.Path() / "PRICES.DAT").string(), "C:\\"}));
    EXPECT_EQ(r.exit, 0) << r.err;
    for (const auto& sim : sims_) EXPECT_EQ(ReadText(sim->Root() / "C" / "PRICES.DAT"), "prices\n");

    // One device gone with its port: the others still work; the exit code is the worst.
    sims_[1]->Kill();
    r = RunCli(Ports({"--json", "date", "--set", "2026-12-16T08:14:03"}));
    // 3 is the exit code for a port that fails or has no device behind it. The killed emulator
    // stays in sims_, so its port is still the second on the command line.
    EXPECT_EQ(r.exit, 3) << r.err;
    EXPECT_EQ(JsonPick(r.out, "[x['exit'] for x in d['devices']]"), "[0, 3, 0, 0]");
    // With --json the errors are a JSON document too, read here from stderr while the results stay
    // on stdout. The port number is 2 because sims_[1] was given index 1 plus 1.
    EXPECT_EQ(JsonPick(r.err, "[e['port'] for e in d['errors']]"),
              "[\"" + CliPort(sims_[1]->Link(), 2) + "\"]");
}

}  // namespace
}  // namespace caddis_test
