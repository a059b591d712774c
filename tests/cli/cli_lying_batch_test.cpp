// caddis-cli against a device that lies about a batch (tests/support/lying_batch.h): the
// command ends with the line's exit code and says why, without crashing, and what it reports
// as copied is what arrived.
#include <gtest/gtest.h>

#include "tests/cli/cli_process.h"
#include "tests/support/lying_batch.h"
#include "tests/support/temp_root.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace caddis_test
