// caddis-cli's commands one by one against pdcsim: what each prints and answers with --json,
// and the exit code of each way it can fail.
#include <ctime>
#include <fstream>
#include <regex>

#include "tests/cli/cli_fixture.h"
#include "tests/support/build_paths.h"

namespace caddis_test {
namespace {

// Runs caddis-cli against a simulated device whose drives are the host folders C() and D(), then
// checks the exit code, both output streams and often the folders themselves. With --json a result
// is a document on standard output and a failure one on standard error; JsonPick evaluates an
// expression on it, with the document as d. Steps within a test share the device, so later ones
// often rest on what earlier ones changed.
TEST_F(CliTest, LsShortLongWildcardAndDefault) {
    CliResult r = Cli({"ls"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "CONFIG.INI\nDATA\n");

    // A path in lower case finds the same directory. Each name is looked for with its line end,
    // and the order is left open.
    r = Cli({"ls", "c:\\data"});
    EXPECT_EQ(r.exit, 0) << r.err;
    for (const char* name : {"SCAN1.DAT\n", "SCAN2.DAT\n", "NOTES.TXT\n", "OLD\n"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name << " in " << r.out;

    r = Cli({"ls", "-l", "C:\\DATA"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("<DIR>"), std::string::npos) << r.out;
    // The padding is part of the match: a bare 20 would also be found in a year such as 2026.
    EXPECT_NE(r.out.find("          20  "), std::string::npos) << r.out;  // SCAN2.DAT's size
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  OLD)")))
        << r.out;

    r = Cli({"ls", "C:\\DATA\\scan*.dat"});
    EXPECT_EQ(r.exit, 0) << r.err;
    // The whole output is compared, so NOTES.TXT and OLD must be absent; the pattern's lower case
    // does not matter.
    EXPECT_EQ(r.out, "SCAN1.DAT\nSCAN2.DAT\n");
}

TEST_F(CliTest, LsJsonIsRecordsAScriptCanRead) {
    const CliResult r = Cli({"--json", "ls", "C:\\DATA"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // Nothing may be mixed into the document or told beside it.
    EXPECT_EQ(r.err, "");
    // Sorted in the expression, so the listing's own order does not count. JsonPick gives lists
    // and numbers as JSON text, but a string without its quotes.
    EXPECT_EQ(JsonPick(r.out, "sorted(e['name'] for e in d['entries'])"),
              R"(["NOTES.TXT", "OLD", "SCAN1.DAT", "SCAN2.DAT"])");
    EXPECT_EQ(JsonPick(r.out, "[e for e in d['entries'] if e['name'] == 'SCAN2.DAT'][0]['size']"),
              "20");
    EXPECT_EQ(JsonPick(r.out, "[e['is_directory'] for e in d['entries'] if e['name'] == 'OLD']"),
              "[true]");
    // modified is the host file's time as the device tells it: local time, to the second.
    struct stat facts {};
    ASSERT_EQ(::stat((C() / "DATA" / "SCAN1.DAT").c_str(), &facts), 0);
    // tv_sec leaves out the fraction of a second, which the expected text has no place for.
    const std::time_t t = facts.st_mtim.tv_sec;
    std::tm local{};
    localtime_r(&t, &local);
    char iso[32];
    std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S", &local);
    EXPECT_EQ(
        JsonPick(r.out, "[e['modified'] for e in d['entries'] if e['name'] == 'SCAN1.DAT'][0]"),
        iso);
}

// Each failure ends in its class's exit code, says why on stderr, and with --json says it as a
// document with the library's status code and text.
TEST_F(CliTest, FailuresEndInTheirClassesExitCodes) {
    // Several statuses can share an exit code: 1100 and 2005 both end in 2. A missing PDC file is
    // 5, but a missing PC folder is 7.
    const struct {
        std::vector<std::string> args;
        int exit_code;
        int status;  // the pdclink code in the JSON error
    } cases[] = {
        {{"ls", "C:\\NOSUCH"}, 5, 2004},
        {{"ls", "C:\\TOOLONGNAME"}, 2, 1100},
        {{"ls", "E:\\"}, 2, 1100},
        {{"get", "C:\\DATA\\*.XYZ", Pc().string()}, 5, 2004},
        {{"get", "C:\\DATA\\SCAN1.DAT", (Pc() / "missing").string()}, 7, 2007},
        {{"get", "C:\\DATA\\OLD", Pc().string()}, 2, 2005},
        {{"rm", "C:\\NOPE.DAT"}, 5, 2004},
        {{"firmware"}, 4, 2010},
        {{"format", "C"}, 2, 2005},  // no terminal here, no --yes
        {{"date", "--set", "2026-02-30T00:00:00"}, 2, 2005},
        {{"frobnicate"}, 2, 2005},
        {{"get", "C:\\DATA\\SCAN1.DAT"}, 2, 2005},
    };
    // Each case runs twice, plain and with --json, and must fail alike both times, so a case added
    // here must not change the device or the PC folder.
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        CliResult r = Cli(c.args);
        EXPECT_EQ(r.exit, c.exit_code) << r.err;
        EXPECT_NE(r.err, "");
        auto with_json = c.args;
        with_json.insert(with_json.begin(), "--json");
        r = Cli(with_json);
        EXPECT_EQ(r.exit, c.exit_code) << r.err;
        // For the first case the text compared is [5, 2004, true]: exit code, status, and whether
        // there is a message at all.
        EXPECT_EQ(JsonPick(r.err,
                           "[d['exit'], d['errors'][0]['status'], "
                           "len(d['errors'][0]['message']) > 0]"),
                  "[" + std::to_string(c.exit_code) + ", " + std::to_string(c.status) + ", true]");
    }
    // The refused format, above all, must have left drive C as it was.
    EXPECT_TRUE(fs::exists(C() / "DATA" / "SCAN1.DAT"));
}

// A failure is one line that says what it concerns and why, each once.
TEST_F(CliTest, EachFailureSaysEachThingOnce) {
    const struct {
        std::vector<std::string> args;
        // What the message must name exactly once, so a path told by both the command and the
        // library's text would fail.
        std::string subject;
    } cases[] = {
        {{"ls", "C:\\NOSUCH"}, "C:\\NOSUCH"},
        {{"rm", "C:\\NOPE.DAT"}, "C:\\NOPE.DAT"},
        {{"get", "C:\\DATA\\NONE.DAT", Pc().string()}, "C:\\DATA\\NONE.DAT"},
        {{"firmware"}, "FIRMWARE:"},
        {{"put", (C() / "CONFIG.INI").string(), "D:\\NODIR"}, "D:\\NODIR"},
    };
    for (const auto& c : cases) {
        const CliResult r = Cli(c.args);
        EXPECT_NE(r.exit, 0) << c.subject;
        // One line end means one line.
        EXPECT_EQ(Occurrences(r.err, "\n"), 1u) << r.err;
        EXPECT_TRUE(r.err.starts_with("caddis-cli: ")) << r.err;
        EXPECT_EQ(Occurrences(r.err, c.subject), 1u) << r.err;
        // At most once, as not every message has the word.
        EXPECT_LE(Occurrences(r.err, "refused"), 1u) << r.err;
    }
}

TEST_F(CliTest, HelpListsTheExitCodes) {
    const CliResult r = RunCli({"--help"});
    EXPECT_EQ(r.exit, 0);
    for (const char* line :
         {"Exit codes:", "  2    bad arguments", "  5    no such file", "  130  cancelled", "sync"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST_F(CliTest, InfoSerialVersionAndDate) {
    CliResult r = Cli({"--json", "info"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(JsonPick(r.out, "d['serial_number']"), "SN-42");
    EXPECT_EQ(JsonPick(r.out, "[x['drive'] for x in d['drives'] if x['formatted']]"),
              R"(["C", "D"])");
    // A device without a cradle still has the key, with null, so a script need not test for it.
    EXPECT_EQ(JsonPick(r.out, "d['cradle']"), "null");
    r = Cli({"info"});
    EXPECT_NE(r.out.find("serial    SN-42"), std::string::npos) << r.out;

    r = Cli({"serial"});
    EXPECT_EQ(r.out, "SN-42\n");

    // Without a device version tells of the library alone; run through Cli it adds the device's
    // serial number and firmware version.
    r = RunCli({"version"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("link_rt"), std::string::npos) << r.out;
    r = Cli({"--json", "version"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(JsonPick(r.out, "d['library']").find("link_rt"), std::string::npos);
    EXPECT_EQ(JsonPick(r.out, "d['serial_number']"), "SN-42");
    EXPECT_NE(JsonPick(r.out, "d['firmware_version']"), "");

    r = Cli({"date", "--set", "2026-12-16T08:14:03"});
    EXPECT_EQ(r.exit, 0) << r.err;
    // The first 15 characters of 2026-12-16T08:14:03 end after the tens of the minutes, so the
    // check holds until 08:19:59, almost six minutes after the clock was set.
    r = Cli({"--json", "date"});
    EXPECT_EQ(r.exit, 0) << r.err;
    // The device's clock runs on from what it was set to.
    EXPECT_EQ(JsonPick(r.out, "d['clock'][:15]"), "2026-12-16T08:1");

    // Setting the clock also prints it. Only the year is compared, as the seconds move on between
    // the two readings.
    r = Cli({"date", "--set", "now"});
    EXPECT_EQ(r.exit, 0) << r.err;
    char year[8];
    const std::time_t now = std::time(nullptr);
    std::strftime(year, sizeof year, "%Y", std::localtime(&now));
    EXPECT_EQ(r.out.substr(0, 4), year) << r.out;
}

// A missing file is an answer, not an error: the document still comes on standard output with
// false, and exit 5 tells a script the same. A directory counts as existing.
TEST_F(CliTest, ExistsAnswersByItsExitCode) {
    const struct {
        const char* path;
        int exit_code;
        const char* exists;
    } cases[] = {
        {"C:\\DATA\\SCAN1.DAT", 0, "true"},
        {"c:\\data\\scan1.dat", 0, "true"},
        {"C:\\DATA", 0, "true"},
        {"C:\\DATA\\NONE.DAT", 5, "false"},
    };
    for (const auto& c : cases) {
        const CliResult r = Cli({"--json", "exists", c.path});
        EXPECT_EQ(r.exit, c.exit_code) << c.path << r.err;
        EXPECT_EQ(JsonPick(r.out, "d['exists']"), c.exists) << c.path;
    }
    // A name that cannot be on the device is a bad argument, 2, and not a plain "no", 5.
    EXPECT_EQ(Cli({"exists", "C:\\BAD NAME"}).exit, 2);
}

// The refused name stands between two good ones, so orders.csv arriving shows that put goes on
// after it. The exit code is still 2, though two files were sent.
TEST_F(CliTest, PutSendsTheEightDotThreeNamesAndTellsTheOthers) {
    WriteText(Pc() / "PRICES.DAT", "prices\n");
    WriteText(Pc() / "orders.csv", "orders\n");
    WriteText(Pc() / "Price list 2026.txt", "a long name\n");
    const CliResult r =
        Cli({"--json", "put", (Pc() / "PRICES.DAT").string(),
             (Pc() / "Price list 2026.txt").string(), (Pc() / "orders.csv").string(), "D:\\"});
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_EQ(Names(D()), (std::vector<std::string>{"ORDERS.CSV", "PRICES.DAT"}));
    EXPECT_EQ(ReadText(D() / "ORDERS.CSV"), "orders\n");
    EXPECT_EQ(JsonPick(r.out, "len(d['sent'])"), "2");
    // Reduces each refused path to its last part, whichever slash it is written with.
    EXPECT_EQ(JsonPick(r.out, "[p.replace('\\\\', '/').split('/')[-1] for p in d['refused']]"),
              R"(["Price list 2026.txt"])");
    EXPECT_EQ(JsonPick(r.err, "d['errors'][0]['status']"), "1100");
    EXPECT_NE(JsonPick(r.err, "d['errors'][0]['what']").find("Price list 2026.txt"),
              std::string::npos);
}

TEST_F(CliTest, PutFailures) {
    WriteText(Pc() / "A.DAT", "a\n");
    // The missing file comes first, so A.DAT can only arrive if put goes on past it.
    CliResult r = Cli({"put", (Pc() / "NONE.DAT").string(), (Pc() / "A.DAT").string(), "D:\\"});
    EXPECT_EQ(r.exit, 7);
    EXPECT_NE(r.err.find("NONE.DAT"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(D() / "A.DAT"));  // the one that could go, went

    r = Cli({"put", (Pc() / "A.DAT").string(), "D:\\NODIR"});
    // Here it is the PDC's directory that is missing, hence 5 and not the 7 of a missing PC file.
    EXPECT_EQ(r.exit, 5) << r.err;
}

TEST_F(CliTest, RmDeletesByNameAndWildcardAndGoesOnPastAMiss) {
    // The miss stands before CONFIG.INI, whose deletion shows that rm goes on; the miss still
    // decides the exit code.
    CliResult r = Cli({"rm", "C:\\DATA\\*.dat", "C:\\NONE.TXT", "C:\\CONFIG.INI"});
    EXPECT_EQ(r.exit, 5) << r.err;
    EXPECT_EQ(Names(C() / "DATA"), (std::vector<std::string>{"NOTES.TXT", "OLD"}));
    EXPECT_FALSE(fs::exists(C() / "CONFIG.INI"));
    EXPECT_NE(r.err.find("C:\\NONE.TXT"), std::string::npos) << r.err;

    r = Cli({"--json", "rm", "C:\\DATA\\NOTES.TXT"});
    EXPECT_EQ(r.exit, 0) << r.err;
    // The backslashes are doubled because this is JSON text, and the raw string keeps them so.
    EXPECT_EQ(JsonPick(r.out, "d['deleted']"), R"(["C:\\DATA\\NOTES.TXT"])");

    // A directory is refused whole, and the file inside it stays.
    r = Cli({"rm", "C:\\DATA\\OLD"});
    EXPECT_EQ(r.exit, 2);  // a directory
    EXPECT_TRUE(fs::exists(C() / "DATA" / "OLD" / "SCAN0.DAT"));
}

TEST_F(CliTest, FormatWithYesDefragAndFirmware) {
    WriteText(D() / "OLD.DAT", "old\n");
    // There is no terminal to ask on, so format needs --yes. The file written before makes the
    // empty drive afterwards mean something, and CONFIG.INI shows that only D was touched.
    CliResult r = Cli({"format", "d", "--yes"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(D()));
    EXPECT_TRUE(fs::exists(C() / "CONFIG.INI"));

    r = Cli({"--json", "defrag", "C:"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(JsonPick(r.out, "d['drive']"), "C");

    fs::copy_file(fs::path(caddis_test::BuildPath("CADDIS_SOURCE_DIR")) / "scripts" / "demo" /
                      "pdc" / "C" / "FIRMWARE.BIN",
                  C() / "FIRMWARE.BIN");
    r = Cli({"firmware"});
    EXPECT_EQ(r.exit, 0) << r.err;
    r = Cli({"--json", "version"});
    EXPECT_EQ(JsonPick(r.out, "d['firmware_version']"), "2.4");
    EXPECT_EQ(Cli({"firmware"}).exit, 4);  // the image is used up
}

// Starts the device with drive D unformatted and C as usual.
class UnformattedCliTest : public CliTest {
    std::vector<std::string> StartOptions() const override { return {"--unformatted", "D"}; }
};

// The order is the test: ls and defrag are refused with 4 while D is unformatted, info still works
// and shows C as true and D as false, and after format the same drive can be listed.
TEST_F(UnformattedCliTest, AnUnformattedDriveIsTheDeviceRefusing) {
    CliResult r = Cli({"--json", "ls", "D:\\"});
    EXPECT_EQ(r.exit, 4);
    EXPECT_EQ(JsonPick(r.err, "d['errors'][0]['status']"), "1302");
    r = Cli({"--json", "info"});
    EXPECT_EQ(JsonPick(r.out, "[x['formatted'] for x in d['drives']]"), "[true, false]");
    EXPECT_EQ(Cli({"defrag", "D"}).exit, 4);
    EXPECT_EQ(Cli({"format", "D", "-y"}).exit, 0);
    EXPECT_EQ(Cli({"ls", "D:"}).exit, 0);
}

}  // namespace
}  // namespace caddis_test
