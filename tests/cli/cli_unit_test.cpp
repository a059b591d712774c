// caddis-cli's parts that need no device: the exit-code table, the JSON writer, PDC names and
// wildcards, the device's local time, and the progress line's text.
#include <gtest/gtest.h>

#include "exit_codes.h"
#include "glob.h"
#include "json.h"
#include "local_time.h"
#include "pdc_names.h"
#include "pdclink.h"
#include "pdclink.h"
#include "progress.h"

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
        {PDCLINK_PC_IO_FAIL, 7},  {PDCLINK_CANCELLED, 130},
    };
    for (const auto& c : cases) EXPECT_EQ(ExitFor(c.status), c.exit_code) << c.status;
}

TEST(CliExitCodes, TheWorstWinsAndACancelAboveAll) {
    EXPECT_EQ(Worst(0, 5), 5);
    EXPECT_EQ(Worst(7, 3), 7);
    EXPECT_EQ(Worst(130, 7), 130);
    EXPECT_EQ(Worst(2, 130), 130);
    const std::string table = ExitCodeTable();
    for (const char* code : {"  0 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  7 ", "  130 "})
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
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // valid UTF-8 as it is
        {"caf\xe9", R"("caf\u00e9")"},       // a Latin-1 byte: not UTF-8
        {"\xc0\xaf", R"("\u00c0\u00af")"},   // an overlong "/"
    };
    for (const auto& c : cases) EXPECT_EQ(json::Quote(c.text), c.quoted);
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    EXPECT_TRUE(HasWildcard("*.DAT"));
    EXPECT_TRUE(HasWildcard("SCAN?"));
    EXPECT_FALSE(HasWildcard("SCAN1.DAT"));
}

TEST(CliLocalTime, IsoTextBothWays) {
    const auto t = ParseIso("2026-12-16T08:14:03");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(IsoText(*t), "2026-12-16T08:14:03");
    EXPECT_EQ(IsoText(*ParseIso("2024-02-29 23:59:59")), "2024-02-29T23:59:59");
    for (const char* bad : {"2026-13-01T00:00:00", "2025-02-29T00:00:00", "2026-12-16T24:00:00",
                            "2026-12-16T08:60:00", "2026-12-16", "2026-12-16T08:14:03Z", "now",
                            "2026-12-16X08:14:03", "2026-1a-16T08:14:03"})
        EXPECT_FALSE(ParseIso(bad).has_value()) << bad;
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
}

}  // namespace
}  // namespace cli
