// caddis-cli's parts that need no device: the exit-code table, the JSON writer, text for the
// terminal, PDC names and paths and wildcards, the device's local time, and the progress line's
// text.
#include <gtest/gtest.h>

#include "cli/exit_codes.h"
#include "cli/glob.h"
#include "cli/json.h"
#include "cli/local_time.h"
#include "cli/pc_paths.h"
#include "cli/pdc_names.h"
#include "cli/printable.h"
#include "cli/progress.h"
#include "link_rt/pdclink.h"
#include "tests/support/temp_root.h"

namespace cli {
namespace {

TEST(CliExitCodes, EveryStatusCodeFallsInItsClass) {
    const struct {
        int status;
        int exit_code;
    } cases[] = {
        {PDCLINK_OK, 0},          {PDCLINK_BAD_ARGUMENT, 2},       {PDCLINK_INVALID_PATH, 2},
        {PDCLINK_PORT_FAIL, 3},   {PDCLINK_NO_DEVICE, 3},          {PDCLINK_NOT_OPEN, 3},
        {PDCLINK_DEVICE_FAIL, 4}, {PDCLINK_DISK_C_UNFORMATTED, 4}, {PDCLINK_DISK_D_UNFORMATTED, 4},
        {PDCLINK_NO_FIRMWARE, 4}, {PDCLINK_BAD_FIRMWARE, 4},       {PDCLINK_BUSY, 4},
        {PDCLINK_NOT_FOUND, 5},   {PDCLINK_CONNECTION_FAIL, 6},    {PDCLINK_PROTOCOL_FAIL, 6},
        {PDCLINK_PC_IO_FAIL, 7},  {PDCLINK_INTERNAL_FAIL, 8},      {PDCLINK_CANCELLED, 130},
    };
    for (const auto& c : cases) EXPECT_EQ(ExitFor(c.status), c.exit_code) << c.status;
}

TEST(CliExitCodes, TheWorstWinsAndACancelAboveAll) {
    EXPECT_EQ(Worst(0, 5), 5);
    EXPECT_EQ(Worst(7, 3), 7);
    EXPECT_EQ(Worst(130, 7), 130);
    EXPECT_EQ(Worst(2, 130), 130);
    const std::string table = ExitCodeTable();
    for (const char* code :
         {"  0 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  7 ", "  8 ", "  130 "})
        EXPECT_NE(table.find(code), std::string::npos) << code;
}

TEST(CliJson, TextsAreEscapedAndInvalidUtf8StaysValid) {
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"C:\\DATA", R"("C:\\DATA")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\nb\tc\r", R"("a\nb\tc\r")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x1b[K", R"("\u001b[K")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},     // valid UTF-8 as it is
        {"caf\xe9", R"("caf\u00e9")"},          // a Latin-1 byte: not UTF-8
        {"\xc0\xaf", R"("\u00c0\u00af")"},      // an overlong "/"
        {"\x7f\xc2\x9b", R"("\u007f\u009b")"},  // DEL and a C1 control, never raw
    };
    for (const auto& c : cases) EXPECT_EQ(json::Quote(c.text), c.quoted);
}

// What a device says reaches the terminal as text, never as a command to it.
TEST(CliPrintable, ControlBytesAndInvalidUtf8AreShownNotObeyed) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"C:\\DATA\\SCAN1.DAT", "C:\\DATA\\SCAN1.DAT"},
        {"\x1b[2J", "\\x1b[2J"},                     // ESC: clear the screen
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},  // OSC ... BEL: retitle the window
        {"a\rforged", "a\\x0dforged"},               // CR: overwrite the line
        {"a\nb\tc", "a\\x0ab\\x09c"},
        {"del\x7f", "del\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\xff", "\\xff"},           // a lone byte that is no UTF-8
        {"caf\xe9!", "caf\\xe9!"},   // Latin-1, not UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},  // an overlong "/"
        {"\xe2\x82", "\\xe2\\x82"},  // a sequence cut short
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b"
         "31m"},  // C1 CSI, valid UTF-8 all the same
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6"},
    };
    for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

TEST(CliJson, ValuesNestInOrder) {
    auto doc = json::Value::Object();
    doc.Set("name", "A.DAT").Set("size", std::uint64_t{18446744073709551615ull});
    doc.Set("is_directory", false).Set("count", -3).Set("none", json::Value());
    doc["list"].Push(1).Push("two").Push(json::Value::Object());
    doc.Set("name", "B.DAT");  // replaces, keeps its place
    EXPECT_EQ(doc.Dump(), R"({"name":"B.DAT","size":18446744073709551615,"is_directory":false,)"
                          R"("count":-3,"none":null,"list":[1,"two",{}]})");
    EXPECT_EQ(json::Value::Array().Dump(), "[]");
}

TEST(CliPdcNames, EightDotThreeNames) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"SCAN1.DAT", true},
        {"scan1.dat", true},
        {"README", true},
        {"A-B_C~1.$$$", true},
        {"TOOLONGNAME.DAT", false},
        {"NAME.LONG", false},
        {"A.B.C", false},
        {".DAT", false},
        {"NAME.", false},
        {"", false},
        {"SP ACE.TXT", false},
        {"caf\xc3\xa9.txt", false},
        {"Price list 2026.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pdclink_valid_name(c.name) != 0, c.valid) << c.name;
}

TEST(CliPdcNames, PathsSplitAndJoin) {
    const struct {
        const char* path;
        const char* dir;
        const char* name;
    } cases[] = {
        {"C:\\DATA\\A.DAT", "C:\\DATA", "A.DAT"},
        {"c:\\A.DAT", "C:\\", "A.DAT"},
        {"D:\\DATA\\", "D:\\", "DATA"},
        {"d:", "D:\\", ""},
        {"C:\\", "C:\\", ""},
        {"C:\\DATA\\*.DAT", "C:\\DATA", "*.DAT"},
    };
    for (const auto& c : cases) {
        const PdcSplit split = SplitPdc(c.path);
        EXPECT_EQ(split.dir, c.dir) << c.path;
        EXPECT_EQ(split.name, c.name) << c.path;
    }
    EXPECT_EQ(JoinPdc("C:\\", "DATA"), "C:\\DATA");
    EXPECT_EQ(JoinPdc("C:\\DATA", "A.DAT"), "C:\\DATA\\A.DAT");
}

// The form of a PDC path is told before any port is opened.
TEST(CliPdcNames, APathsFormIsCheckedWithoutADevice) {
    const struct {
        const char* path;
        bool wildcard_last;
        const char* says;  // "" for a PDC path
    } cases[] = {
        {"C:\\DATA\\SCAN1.DAT", false, ""},
        {"c:\\data\\", false, ""},
        {"D:", false, ""},
        {"C:\\DATA\\*.DAT", true, ""},
        {"C:\\DATA\\*.DAT", false, "*.DAT is not an 8.3 name"},
        {"C:\\*\\A.DAT", true, "* is not an 8.3 name"},
        {"X:\\", false, "drives C: and D: only"},
        {"E:\\DATA", true, "drives C: and D: only"},
        {"DATA\\A.DAT", false, "begins with C:\\ or D:\\"},
        {"C:DATA", false, "begins with C:\\ or D:\\"},
        {"C:/DATA", false, "separates names with \\"},
        {"C:\\DATA\\\\A.DAT", false, "two \\ in a row"},
        {"C:\\TOOLONGNAME", false, "TOOLONGNAME is not an 8.3 name"},
        {"C:\\..\\A.DAT", false, ".. is not an 8.3 name"},
    };
    for (const auto& c : cases) {
        const std::string why = WhyNotPdcPath(c.path, c.wildcard_last);
        if (*c.says == '\0')
            EXPECT_EQ(why, "") << c.path;
        else
            EXPECT_NE(why.find(c.says), std::string::npos) << c.path << ": " << why;
    }
}

TEST(CliGlob, WildcardsMatchWithoutRegardToCase) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.DAT", "SCAN1.DAT", true},
        {"*.dat", "SCAN1.DAT", true},
        {"scan?.DAT", "SCAN1.DAT", true},
        {"*.DAT", "NOTES.TXT", false},
        {"SCAN[0-1].DAT", "SCAN1.DAT", true},
        {"SCAN[2-9].DAT", "SCAN1.DAT", false},
        {"*", "README", true},
        {"*.*", "README", false},
        {"*", "", true},
        {"?", "", false},
        {"*A*B", "XAYAB", true},  // the first A's run fails and a later one holds
        {"*A*B", "XAYABC", false},
        {"SCAN[!2-9].DAT", "SCAN1.DAT", true},
        {"SCAN[^1].DAT", "SCAN1.DAT", false},
        {"[a-c]*", "BETA", true},
        {"[]]X", "]X", true},
        {"[AB", "[AB", true},  // no ] closes it: an ordinary [
        {"\\*.DAT", "*.DAT", true},
        {"\\*.DAT", "A.DAT", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    EXPECT_TRUE(HasWildcard("*.DAT"));
    EXPECT_TRUE(HasWildcard("SCAN?"));
    EXPECT_FALSE(HasWildcard("SCAN1.DAT"));
}

// A PC operand's wildcard is matched by the program on Windows: only the folder's regular files,
// without regard to case, in name order.
TEST(CliPcPaths, MatchingFilesAreAFoldersFilesInNameOrder) {
    caddis_test::TempRoot dir;
    for (const char* name : {"b.dat", "A.DAT", "c.txt", "Prix \xc3\xa9t\xc3\xa9.dat"})
        caddis_test::WriteText(dir.Path() / name, "x");
    std::filesystem::create_directories(dir.Path() / "D.DAT");
    std::vector<std::string> names;
    for (const auto& file : MatchingFiles(dir.Path(), "*.DAT")) {
        EXPECT_EQ(file.parent_path(), dir.Path());
        names.push_back(PcText(file.filename()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A.DAT", "Prix \xc3\xa9t\xc3\xa9.dat", "b.dat"}));
    EXPECT_TRUE(MatchingFiles(dir.Path(), "*.XYZ").empty());
    EXPECT_TRUE(MatchingFiles(dir.Path() / "none", "*").empty());
}

// PC paths are UTF-8 text both ways; here (no shell leaves wildcards to the program) an
// operand is the one file it names.
TEST(CliPcPaths, TextAndPathsBothWays) {
    const std::string text = "/tmp/Prix \xc3\xa9t\xc3\xa9/A.DAT";
    EXPECT_EQ(PcText(PcPath(text)), text);
    EXPECT_EQ(PcPath(text).filename(), std::filesystem::path("A.DAT"));
    EXPECT_EQ(PcFilesNamed("/tmp/*.DAT"), std::vector<std::string>{"/tmp/*.DAT"});
}

TEST(CliLocalTime, IsoTextBothWays) {
    const auto t = ParseIso("2026-12-16T08:14:03");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(IsoText(*t), "2026-12-16T08:14:03");
    EXPECT_EQ(IsoText(*ParseIso("2024-02-29 23:59:59")), "2024-02-29T23:59:59");
    EXPECT_EQ(IsoText(*ParseIso("2026-04-30T00:00:00")), "2026-04-30T00:00:00");
    for (const char* bad :
         {"2026-02-31T00:00:00", "2023-02-29T00:00:00", "2026-04-31T00:00:00",
          "2026-13-01T00:00:00", "2026-00-10T00:00:00", "2026-12-16T24:00:00",
          "2026-12-16T08:60:00", "2100-01-01T00:00:00", "1899-12-31T23:59:59", "2026-12-16",
          "2026-12-16T08:14:03Z", "now", "2026-12-16X08:14:03", "2026-1a-16T08:14:03"})
        EXPECT_FALSE(ParseIso(bad).has_value()) << bad;
}

// The command line asks the library's rule, the one the device and pdclink_set_clock apply.
TEST(CliLocalTime, TheLibrarysRuleForADate) {
    const struct {
        pdclink_time t;
        bool valid;
    } cases[] = {
        {{2024, 2, 29, 0, 0, 0}, true},  {{2026, 2, 31, 0, 0, 0}, false},
        {{2023, 2, 29, 0, 0, 0}, false}, {{2026, 4, 31, 0, 0, 0}, false},
        {{2026, 13, 1, 0, 0, 0}, false}, {{2099, 12, 31, 23, 59, 59}, true},
        {{70000, 1, 1, 0, 0, 0}, false}, {{2026, 1, 1000, 0, 0, 0}, false},
        {{2026, 1, 1, 0, -1, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(pdclink_valid_time(&c.t) != 0, c.valid) << IsoText(c.t);
    EXPECT_EQ(pdclink_valid_time(nullptr), 0);
}

TEST(CliLocalTime, ALocalTimeIsTheMomentItNames) {
    const pdclink_time t{2026, 7, 1, 12, 30, 15};
    const auto moment = ToTimeT(t);
    ASSERT_TRUE(moment.has_value());
    std::tm local{};
    localtime_r(&*moment, &local);
    EXPECT_EQ(local.tm_year + 1900, 2026);
    EXPECT_EQ(local.tm_hour, 12);
    EXPECT_EQ(local.tm_min, 30);
    EXPECT_EQ(local.tm_sec, 15);
}

TEST(CliProgress, TheLineSaysFileBytesRateAndTimeLeft) {
    pdclink_progress p{};
    p.bytes_done = 3 * 1024;
    p.bytes_total = 13 * 1024;
    p.file_index = 1;
    p.file_count = 4;
    p.file = "C:\\DATA\\SCAN2.DAT";
    p.bytes_per_second = 1024;
    EXPECT_EQ(ProgressBoard::Describe(p),
              "2/4 SCAN2.DAT  3.0 KiB of 13.0 KiB  1.0 KiB/s  0:10 left");
    p.bytes_per_second = 0;  // not measured yet: no rate, no guess
    p.file = "/home/op/out/PRICE.LST";
    EXPECT_EQ(ProgressBoard::Describe(p), "2/4 PRICE.LST  3.0 KiB of 13.0 KiB");
    p.file = "C:\\DATA\\\x1b[2J\r";  // a name that would clear the screen is shown instead
    EXPECT_EQ(ProgressBoard::Describe(p), "2/4 \\x1b[2J\\x0d  3.0 KiB of 13.0 KiB");
}

}  // namespace
}  // namespace cli
