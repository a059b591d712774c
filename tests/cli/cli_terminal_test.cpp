// caddis-cli on a terminal: the progress line on a pseudo-terminal's stderr (and none on a
// pipe), and the format confirmation typed on it.
#include "tests/cli/cli_fixture.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

TEST_F(CliTest, ProgressIsOneLineRedrawnOnATerminalAndClearedAtTheEnd) {
    // 400,000 bytes are 390.625 KiB, which the line shows as 390.6 KiB once this file is through.
    WriteText(C() / "BIG.DAT", RandomText(400'000, 5));
    const CliResult r =
        Cli({"get", "C:\\DATA\\SCAN1.DAT", "C:\\BIG.DAT", Pc().string()}, StderrOnTerminal());
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string& shown = r.err;
    EXPECT_NE(shown.find("\r1/2 SCAN1.DAT"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r2/2 BIG.DAT"), std::string::npos) << shown;
    EXPECT_NE(shown.find("390.6 KiB of "), std::string::npos) << shown;  // the whole call's bytes
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "one line, redrawn in place";
    // The last four bytes are a carriage return and ESC [ K, which erases from the cursor to the
    // end of the line.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << "cleared at the end";
    EXPECT_EQ(r.out, "2 of 2 files copied to " + Pc().string() + "\n");
}

TEST_F(CliTest, NoProgressOnAPipeOrWithQuiet) {
    CliResult r = Cli({"get", "C:\\DATA\\SCAN1.DAT", Pc().string()});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    // This run has a terminal, as the redraw test does, so only --quiet can account for the empty
    // stderr.
    r = Cli({"--quiet", "get", "C:\\DATA\\SCAN2.DAT", Pc().string()}, StderrOnTerminal());
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Names(Pc()), (std::vector<std::string>{"SCAN1.DAT", "SCAN2.DAT"}));
}

TEST(CliProgress, SeveralDevicesDrawABlockOfOneLineEach) {
    // Each emulator has to outlive the run below, so the vector owns them until the test ends.
    std::vector<std::unique_ptr<PdcsimProcess>> sims;
    std::vector<std::string> args;
    for (int i = 0; i < 2; ++i) {
        sims.push_back(std::make_unique<PdcsimProcess>());
        WriteText(sims.back()->Root() / "C" / "A.DAT", RandomText(100'000, i));
        ASSERT_TRUE(sims.back()->Start({"--serial-number", "SN-" + std::to_string(i)}));
        // The port options gather ahead of the command, giving --port link0 --port link1 get and
        // its operands.
        args.insert(args.end(), {"--port", sims.back()->Link().string()});
    }
    TempRoot pc;
    args.insert(args.end(), {"get", "C:\\A.DAT", pc.Path().string()});
    const CliResult r = RunCli(args, StderrOnTerminal());
    ASSERT_EQ(r.exit, 0) << r.err;
    for (const auto& sim : sims)
        EXPECT_NE(r.err.find("\r" + sim->Link().string() + "  1/1 A.DAT"), std::string::npos)
            << r.err;
    // ESC [2A moves the cursor up two lines, one for each device.
    EXPECT_NE(r.err.find("\x1b[2A"), std::string::npos) << "the block is redrawn in place";
    // Eight bytes: four to go up two lines, one carriage return, and three for ESC [ J, which
    // erases from there to the end of the screen.
    EXPECT_EQ(r.err.substr(r.err.size() - 8), "\x1b[2A\r\x1b[J") << "and cleared at the end";
}

TEST_F(CliTest, FormatAsksOnTheTerminalAndANoKeepsTheDrive) {
    WriteText(D() / "KEEP.DAT", "keep\n");
    CliResult r = Cli({"format", "D"}, Typed("n\n"));
    // A refusal exits with 130, the code of a cancelled call, so a script can tell it from a
    // format that was done.
    EXPECT_EQ(r.exit, 130);
    EXPECT_NE(r.err.find("Format drive D: on"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(D() / "KEEP.DAT"));

    // The drive still holds KEEP.DAT from the refused run, so finding it empty afterwards shows
    // that this answer formatted it.
    r = Cli({"format", "D"}, Typed("y\n"));
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(D()));
}

}  // namespace
}  // namespace caddis_test
