// caddis-cli dock against pdcsim on a pseudo-terminal: collect, verify and delete after, push
// only what the device does not hold, the clock, a second run that moves nothing, a device's
// own table in the profile, the log lines (for the journal too), --enabled, and four devices
// docked at once.
#include <csignal>
#include <memory>
#include <sstream>

#include "tests/cli/dock_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

// One device, SN-42: scans on C:, logs in a tree on D:, C:\DATA for price lists; on the PC two
// price lists.
class DockTest : public ::testing::Test, public DockPlace {
protected:
    void SetUp() override {
        WriteText(C() / "SCANS" / "A.DAT", "scan a\n");
        WriteText(C() / "SCANS" / "B.DAT", RandomText(20'000, 1));
        WriteText(C() / "SCANS" / "NOTES.TXT", "notes\n");
        WriteText(D() / "LOGS" / "TOP.LOG", "top\n");
        WriteText(D() / "LOGS" / "2026" / "DAY1.LOG", "day one\n");
        fs::create_directories(C() / "DATA");
        WriteText(Prices() / "PRICES.DAT", "prices v1\n");
        WriteText(Prices() / "ITEMS.DAT", "items\n");
        ASSERT_TRUE(sim_.Start({"--serial-number", "SN-42"}));
    }

    fs::path C() const { return sim_.Root() / "C"; }
    fs::path D() const { return sim_.Root() / "D"; }
    fs::path Prices() const { return Pc() / "prices"; }
    fs::path Folder() const { return Spool() / "SN-42"; }
    std::string Port() const { return sim_.Link().string(); }

    CliResult Dock(std::vector<std::string> args = {}) {
        return RunCli(DockArgs(Port(), std::move(args)), DockOptions());
    }
    CliResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", Port()});
        return RunCli(args);
    }

    // Collects and removes the scans and the log tree, pushes the price lists, sets the clock.
    std::string EverythingProfile() const {
        return "remove_after_copy = true\n"
               "set_clock = true\n"
               "[[collect]]\n"
               "path = 'C:\\SCANS\\*.DAT'\n"
               "[[collect]]\n"
               "path = 'D:\\LOGS'\n"
               "recursive = true\n"
               "[[push]]\n"
               "path = \"" +
               (Prices() / "*.DAT").string() +
               "\"\n"
               "to = 'C:\\DATA'\n";
    }

    PdcsimProcess sim_;
};

TEST_F(DockTest, CollectsVerifiesRemovesPushesAndSetsTheClockThenASecondRunMovesNothing) {
    WriteProfile(EverythingProfile());
    ASSERT_EQ(Cli({"date", "--set", "2001-02-03T04:05:06"}).exit, 0);
    const auto scans = FilesBelow(C() / "SCANS");
    const auto logs = FilesBelow(D() / "LOGS");
    const std::string before = LocalIsoNow();

    CliResult r = Dock({"--json"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Byte-exact on the PC, the log tree's folders kept below the rule's directory; on the
    // device only what no rule names.
    const std::map<std::string, std::string> collected = {
        {"A.DAT", scans.at("A.DAT")},
        {"B.DAT", scans.at("B.DAT")},
        {"TOP.LOG", logs.at("TOP.LOG")},
        {"2026/DAY1.LOG", logs.at("2026/DAY1.LOG")}};
    EXPECT_EQ(FilesBelow(Folder()), collected);
    EXPECT_EQ(Names(C() / "SCANS"), std::vector<std::string>{"NOTES.TXT"});
    EXPECT_TRUE(FilesBelow(D() / "LOGS").empty());
    EXPECT_EQ(JsonPick(r.out, "sorted(c['from'] for c in d['collected'])"),
              R"(["C:\\SCANS\\A.DAT", "C:\\SCANS\\B.DAT", "D:\\LOGS\\2026\\DAY1.LOG", )"
              R"("D:\\LOGS\\TOP.LOG"])");
    EXPECT_EQ(JsonPick(r.out, "sum(c['bytes'] for c in d['collected'])"),
              std::to_string(7 + 20'000 + 4 + 8));
    EXPECT_EQ(JsonPick(r.out, "sorted(d['removed'])"),
              R"(["C:\\SCANS\\A.DAT", "C:\\SCANS\\B.DAT", "D:\\LOGS\\2026\\DAY1.LOG", )"
              R"("D:\\LOGS\\TOP.LOG"])");
    EXPECT_EQ(JsonPick(r.out, "[p['to'] for p in d['pushed']]"),
              R"(["C:\\DATA\\ITEMS.DAT", "C:\\DATA\\PRICES.DAT"])");
    EXPECT_EQ(JsonPick(r.out, "[d['serial_number'], d['failures']]"), R"(["SN-42", []])");
    EXPECT_EQ(FilesBelow(C() / "DATA"),
              (std::map<std::string, std::string>{{"ITEMS.DAT", "items\n"},
                                                  {"PRICES.DAT", "prices v1\n"}}));
    // The clock: set from the PC's, read back from the device.
    const CliResult date = Cli({"date"});
    ASSERT_EQ(date.exit, 0) << date.err;
    EXPECT_GE(date.out, before);
    EXPECT_LE(date.out, LocalIsoNow() + "\n");
    EXPECT_GE(JsonPick(r.out, "d['clock']"), before);

    r = Dock();
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("SN-42: nothing to collect, remove or push\n"), std::string::npos)
        << r.err;
    for (const char* moved : {"collected", "removed", "pushed"})
        EXPECT_EQ(r.err.find(moved), std::string::npos) << r.err;
    EXPECT_EQ(FilesBelow(Folder()), collected);
}

// A PUT takes the device's clock, not the PC file's time: what was pushed is remembered, and a
// PC file changed since (even to the same size), or the device's copy changed, goes again.
TEST_F(DockTest, APushGoesAgainOnlyWhenEitherSideChangedSinceTheLast) {
    WriteProfile(EverythingProfile());
    ASSERT_EQ(Dock().exit, 0);
    WriteText(C() / "SCANS" / "C.DAT", "scan c\n");
    WriteText(Prices() / "PRICES.DAT", "prices v2\n");
    fs::last_write_time(Prices() / "PRICES.DAT",
                        fs::last_write_time(Prices() / "PRICES.DAT") + std::chrono::seconds(2));
    const fs::path items = C() / "DATA" / "ITEMS.DAT";
    WriteText(items, "ITEMS\n");
    fs::last_write_time(items, fs::last_write_time(items) - std::chrono::hours(1));

    CliResult r = Dock({"--json"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(JsonPick(r.out, "[p['to'] for p in d['pushed']]"),
              R"(["C:\\DATA\\ITEMS.DAT", "C:\\DATA\\PRICES.DAT"])");
    EXPECT_EQ(JsonPick(r.out, "[c['from'] for c in d['collected']]"), R"(["C:\\SCANS\\C.DAT"])");
    EXPECT_EQ(ReadText(C() / "DATA" / "PRICES.DAT"), "prices v2\n");
    EXPECT_EQ(ReadText(items), "items\n");

    r = Dock({"--json"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(JsonPick(r.out, "[d['collected'], d['removed'], d['pushed']]"), "[[], [], []]");
}

TEST_F(DockTest, ADevicesTableReplacesTheTopLevelKeysItGives) {
    const fs::path special = Pc() / "special";
    WriteProfile(EverythingProfile() +
                 "[device.\"SN-42\"]\n"
                 "remove_after_copy = false\n"
                 "into = \"" +
                 special.string() +
                 "/{serial}\"\n"
                 "[[device.\"SN-42\".collect]]\n"
                 "path = 'C:\\SCANS\\NOTES.TXT'\n"
                 "[device.\"SN-7\"]\n"
                 "set_clock = false\n");
    const auto device_before = FilesBelow(sim_.Root());
    const CliResult r = Dock({"--json"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(FilesBelow(special / "SN-42"),
              (std::map<std::string, std::string>{{"NOTES.TXT", "notes\n"}}));
    EXPECT_FALSE(fs::exists(Folder()));
    // Nothing removed; the price lists, a key the device's table does not give, still pushed.
    auto device_now = FilesBelow(sim_.Root());
    EXPECT_EQ(device_now.erase("C/DATA/PRICES.DAT") + device_now.erase("C/DATA/ITEMS.DAT"), 2u);
    EXPECT_EQ(device_now, device_before);
    EXPECT_EQ(JsonPick(r.out, "d['folder']"), (special / "SN-42").string());
}

// stderr's device and inode as JOURNAL_STREAM gives them, as systemd does, then caddis-cli.
CliResult DockUnderTheJournal(const std::vector<std::string>& dock_args, ChildOptions options) {
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$0\" \"$@\"",
        BuildPath("CADDIS_CLI_PATH")};
    argv.insert(argv.end(), dock_args.begin(), dock_args.end());
    Child child(argv, options);
    return child.Wait();
}

// How many lines of text begin with start.
std::size_t LinesBeginningWith(const std::string& text, const std::string& start) {
    std::size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) count += line.starts_with(start);
    return count;
}

TEST_F(DockTest, OneLinePerActionWithTheJournalsPrioritiesWhenStderrIsTheJournal) {
    WriteText(Pc() / "odd" / "long-name.DAT", "not 8.3\n");
    WriteProfile(EverythingProfile() +
                 "[[push]]\n"
                 "path = \"" +
                 (Pc() / "odd" / "*.DAT").string() +
                 "\"\n"
                 "to = 'C:\\DATA'\n"
                 "[[push]]\n"
                 "path = \"" +
                 (Pc() / "NOPE.DAT").string() +
                 "\"\n"
                 "to = 'C:\\DATA'\n");
    CliResult r = DockUnderTheJournal(DockArgs(Port()), DockOptions());
    EXPECT_EQ(r.exit, 7) << r.err;  // a PC file that is not there
    const std::size_t lines = LinesBeginningWith(r.err, "");
    EXPECT_EQ(LinesBeginningWith(r.err, "<6>SN-42: collected "), 4u) << r.err;
    EXPECT_EQ(LinesBeginningWith(r.err, "<6>SN-42: removed "), 4u) << r.err;
    EXPECT_EQ(LinesBeginningWith(r.err, "<6>SN-42: pushed "), 2u) << r.err;
    EXPECT_EQ(LinesBeginningWith(r.err, "<6>SN-42: clock set to "), 1u) << r.err;
    EXPECT_EQ(LinesBeginningWith(r.err, "<4>SN-42: " + (Pc() / "odd" / "long-name.DAT").string() +
                                            " is not an 8.3 name"),
              1u)
        << r.err;
    EXPECT_EQ(LinesBeginningWith(
                  r.err, "<3>SN-42: failed " + (Pc() / "NOPE.DAT").string() + ": no such file"),
              1u)
        << r.err;
    EXPECT_EQ(lines, 13u) << "each said once: " << r.err;
    EXPECT_NE(r.err.find("<6>SN-42: collected C:\\SCANS\\A.DAT -> " +
                         (Folder() / "A.DAT").string() + " (7 bytes)\n"),
              std::string::npos)
        << r.err;

    // Not the journal: plain lines, also when JOURNAL_STREAM names another stream.
    WriteText(C() / "SCANS" / "C.DAT", "scan c\n");
    ChildOptions another_stream;
    another_stream.environment = {{"CADDIS_SPOOL", Spool().string()}, {"JOURNAL_STREAM", "1:1"}};
    r = RunCli(DockArgs(Port()), another_stream);
    EXPECT_EQ(r.exit, 7) << r.err;
    EXPECT_EQ(LinesBeginningWith(r.err, "SN-42: collected C:\\SCANS\\C.DAT -> "), 1u) << r.err;
    EXPECT_EQ(LinesBeginningWith(r.err, "<"), 0u) << r.err;
}

// dock --enabled, the systemd unit's condition, and a profile that does not read: all told
// before any port is opened (the port here would be exit 3).
TEST(DockEnabled, TheProfileSaysAndABadOneIsOneLine) {
    DockPlace place;
    TempRoot config;  // XDG_CONFIG_HOME
    const struct {
        const char* profile;  // its text
        std::vector<std::string> args;
        int exit;
        const char* says;
        bool one_line = false;
    } cases[] = {
        {"docking = true\n", {"--enabled"}, 0, ""},
        {"docking = false\n", {"--enabled"}, 1, ""},
        {"set_clock = true\n", {"--enabled"}, 1, ""},
        {"docking = \"yes\"\n", {"--enabled"}, 2, "dock.toml:1: ", true},
        {"\n[[collect]]\npath = 'C:\\A\\*\\B.DAT'\n", {"--enabled"}, 2, "dock.toml:3: ", true},
        {"docking = \"yes\"\n", {"/nonexistent/tty"}, 2, "dock.toml:1: ", true},
        {"docking = true\n", {}, 2, "needs the cradle's PORT"},
        {"docking = true\n", {"--port", "/nonexistent/tty"}, 2, "not --port"},
    };
    for (const auto& c : cases) {
        place.WriteProfile(c.profile);
        std::vector<std::string> args = {"dock", "--profile", place.ProfileFile().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exit, c.exit) << c.profile << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.one_line) {
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        }
    }

    // A --profile that is not there is a PC file's fault.
    const CliResult missing =
        RunCli({"dock", "--profile", (config.Path() / "none.toml").string(), "--enabled"});
    EXPECT_EQ(missing.exit, 7) << missing.err;
    EXPECT_NE(missing.err.find("none.toml: no such file"), std::string::npos) << missing.err;

    // Without --profile: $XDG_CONFIG_HOME/caddis/dock.toml.
    ChildOptions options;
    options.environment = {{"XDG_CONFIG_HOME", config.Path().string()}};
    WriteText(config.Path() / "caddis" / "dock.toml", "docking = true\n");
    EXPECT_EQ(RunCli({"dock", "--enabled"}, options).exit, 0);
    if (!fs::exists("/etc/caddis/dock.toml")) {
        fs::remove(config.Path() / "caddis" / "dock.toml");
        EXPECT_EQ(RunCli({"dock", "--enabled"}, options).exit, 1) << "no profile: no docking";
    }
}

// Four cradles at once: four emulators, four docks in parallel, each device's files into its
// own folder of one spool.
TEST(FourDocks, AtOnceEachCollectedByteExactAndRemovedWithOneLinePerFile) {
    constexpr int kDevices = 4;
    DockPlace place;
    place.WriteProfile(
        "remove_after_copy = true\n[[collect]]\npath = 'C:\\SCANS'\nrecursive = true\n");
    std::vector<std::unique_ptr<PdcsimProcess>> sims;
    std::vector<std::map<std::string, std::string>> before;
    for (int i = 0; i < kDevices; ++i) {
        sims.push_back(std::make_unique<PdcsimProcess>());
        const fs::path scans = sims.back()->Root() / "C" / "SCANS";
        WriteText(scans / "S1.DAT", RandomText(10'000 + 100 * i, 10 + i));
        WriteText(scans / "S2.DAT", "scan " + std::to_string(i) + "\n");
        WriteText(scans / "BIG.DAT", RandomText(80'000, 20 + i));  // a GET of its own
        WriteText(scans / "DAY" / "S3.DAT", RandomText(3'000, 30 + i));
        before.push_back(FilesBelow(scans));
        ASSERT_TRUE(sims.back()->Start({"--serial-number", "SN-" + std::to_string(i)}));
    }
    std::vector<std::unique_ptr<Child>> docks;
    for (const auto& sim : sims) {
        std::vector<std::string> argv = {BuildPath("CADDIS_CLI_PATH")};
        const auto args = place.DockArgs(sim->Link().string());
        argv.insert(argv.end(), args.begin(), args.end());
        docks.push_back(std::make_unique<Child>(argv, place.DockOptions()));
    }
    for (int i = 0; i < kDevices; ++i) {
        SCOPED_TRACE("SN-" + std::to_string(i));
        const CliResult r = docks[i]->Wait();
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(FilesBelow(place.Spool() / ("SN-" + std::to_string(i))), before[i]);
        EXPECT_TRUE(FilesBelow(sims[i]->Root() / "C" / "SCANS").empty());
        const std::string me = "SN-" + std::to_string(i) + ": ";
        EXPECT_EQ(LinesBeginningWith(r.err, me + "collected C:\\SCANS\\"), 4u) << r.err;
        EXPECT_EQ(LinesBeginningWith(r.err, me + "removed C:\\SCANS\\"), 4u) << r.err;
        EXPECT_EQ(LinesBeginningWith(r.err, ""), 8u) << r.err;
    }
}

}  // namespace
}  // namespace caddis_test
