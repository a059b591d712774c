// caddis-cli against a device that lies about a batch (tests/support/lying_batch.h): the
// command ends with the line's exit code and says why, without crashing, and what it reports
// as copied is what arrived. And against one that lies about the part a cut get left
// (tests/support/continuing_device.h): the next get takes the file whole when it can, or ends
// with the line's exit code, and leaves no wrong file and no part.
#include <gtest/gtest.h>

#include "tests/cli/cli_process.h"
#include "tests/support/continuing_device.h"
#include "tests/support/lying_batch.h"
#include "tests/support/temp_root.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;
using Bytes = ContinuingDevice::Bytes;

constexpr int kExitLineFailed = 6;

struct CliLie {
    const char* name;
    const char* command;  // get or sync, of C:\DATA's files
    BatchLie lie;
    std::vector<std::string> copied;  // the files in place afterwards
};

class CliBatchLies : public ::testing::TestWithParam<CliLie> {};

TEST_P(CliBatchLies, ExitWithTheLinesCodeAndNoCrash) {
    const CliLie& c = GetParam();
    TempRoot temp;
    const LyingBatch::Files files = {
        {"A.DAT", "alpha\n"}, {"B.DAT", "bravo\n"}, {"C.DAT", "charlie\n"}};
    LyingBatch device(c.lie, files);
    HostilePeer peer(temp.Path() / "line");
    peer.SetHello(LyingBatch::Hello());
    peer.SetHandler(device.Handler());
    peer.Start();
    const fs::path pc = temp.Path() / "pc";
    fs::create_directories(pc);

    const std::string command = c.command;
    const std::string source = command == "get" ? "C:\\DATA\\*.DAT" : "C:\\DATA";
    const CliResult r =
        RunCli({"--json", "--port", (temp.Path() / "line").string(), command, source, pc.string()});
    EXPECT_EQ(r.exit, kExitLineFailed) << "out: " << r.out << "\nerr: " << r.err;
    EXPECT_NE(r.err.find("record"), std::string::npos) << r.err;
    EXPECT_EQ(device.GetFilesAsked(), 1u);
    EXPECT_EQ(Names(pc), c.copied);
    for (const auto& name : c.copied) EXPECT_EQ(ReadText(pc / name), files[name[0] - 'A'].second);
    EXPECT_EQ(JsonPick(r.out, "len(d['copied'])"), std::to_string(c.copied.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, CliBatchLies,
    ::testing::Values(
        CliLie{
            "get_more_records_than_asked", "get", BatchLie::kTooMany, {"A.DAT", "B.DAT", "C.DAT"}},
        CliLie{"sync_more_records_than_asked",
               "sync",
               BatchLie::kTooMany,
               {"A.DAT", "B.DAT", "C.DAT"}},
        CliLie{"get_a_record_missing_in_the_middle", "get", BatchLie::kMissingMiddle, {"A.DAT"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CliPartLie {
    const char* name;
    PartLie lie{};
    int exit;                // of the get after the cut
    std::size_t gets_after;  // GET_FILES after the cut
    bool big_copied;         // BIG.DAT whole in place afterwards
};

class CliPartLies : public ::testing::TestWithParam<CliPartLie> {};

TEST_P(CliPartLies, TakeTheFileWholeOrFailWithNoWrongFileAndNoPart) {
    const CliPartLie& c = GetParam();
    TempRoot temp;
    ContinuingDevice device(c.lie);
    HostilePeer peer(temp.Path() / "line");
    peer.SetHello(ContinuingDevice::Hello());
    peer.SetHandler(device.Handler());
    peer.Start();
    const fs::path pc = temp.Path() / "pc";
    fs::create_directories(pc);
    const auto get = [&] {
        return RunCli({"--json", "--timeout-ms", "1000", "--port", (temp.Path() / "line").string(),
                       "get", "C:\\DATA\\*.DAT", pc.string()});
    };

    // The cut: the device's stream stops in BIG.DAT and the line goes silent; a part is left.
    device.CutAfter(6);
    const CliResult cut = get();
    ASSERT_EQ(cut.exit, kExitLineFailed) << "out: " << cut.out << "\nerr: " << cut.err;
    const auto names = Names(pc);
    ASSERT_EQ(names.size(), 2u) << "A.DAT and BIG.DAT's part";
    EXPECT_NE(names.front().find("-part-"), std::string::npos) << names.front();

    device.Lie();
    const CliResult r = get();
    EXPECT_EQ(r.exit, c.exit) << "out: " << r.out << "\nerr: " << r.err;
    if (c.exit != 0) {
        EXPECT_NE(r.err.find("continues a part"), std::string::npos) << r.err;
    }
    EXPECT_EQ(device.GetFilesAsked() - 1, c.gets_after);
    std::vector<std::string> expected{"A.DAT", "BIG.DAT", "C.DAT"};
    if (!c.big_copied) expected = {"A.DAT"};
    EXPECT_EQ(Names(pc), expected) << "no part, no temporary, no file that did not come whole";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Bytes& content = device.Content(i);
        EXPECT_EQ(ReadText(pc / expected[i]), std::string(content.begin(), content.end()))
            << expected[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, CliPartLies,
    ::testing::Values(
        CliPartLie{"digest_of_other_bytes", {.wrong_digest = true}, 0, 2, true},
        CliPartLie{
            "always_continues", {.start_shift = +1, .always = true}, kExitLineFailed, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace caddis_test
