// pdcsim as a program: its ready line, its symlink, a clean end on a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>

#include "tests/support/pdcsim_process.h"

namespace {

namespace fs = std::filesystem;

class PdcsimProgram : public ::testing::TestWithParam<int> {};

TEST_P(PdcsimProgram, PublishesItsLineAndEndsCleanlyOnASignal) {
    caddis_test::PdcsimProcess sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(fs::is_symlink(sim.Link()));
    const std::string slave = fs::read_symlink(sim.Link()).string();
    EXPECT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
    EXPECT_EQ(sim.ReadyLine(), "pdcsim ready on " + slave + " (" + sim.Link().string() + ")");
    EXPECT_TRUE(fs::is_directory(sim.Root() / "C"));
    EXPECT_TRUE(fs::is_directory(sim.Root() / "D"));
    EXPECT_EQ(sim.Stop(GetParam()), 0);
    EXPECT_FALSE(fs::is_symlink(sim.Link())) << "the link goes with the emulator";
}

INSTANTIATE_TEST_SUITE_P(Signals, PdcsimProgram, ::testing::Values(SIGTERM, SIGINT));

// A line pdcsim serves with --port that hangs up (a pseudo-terminal whose other side closes,
// as a USB adapter pulled out does): one line on stderr and a non-zero end, soon, instead of
// polling a dead descriptor for ever.
TEST(PdcsimLine, AHangUpEndsItWithOneLineOnStderr) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::fcntl(master, F_SETFD, FD_CLOEXEC), 0);  // pdcsim must not hold it too
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    caddis_test::TempRoot logs;
    caddis_test::PdcsimProcess sim;
    sim.ServePort(slave);
    sim.TraceTo(logs.Path() / "stderr");
    ASSERT_TRUE(sim.Start());
    ::close(master);
    EXPECT_EQ(sim.Wait(std::chrono::seconds(5)), 1) << "still running 5 s after the hang-up";
    const std::string err = caddis_test::ReadText(logs.Path() / "stderr");
    EXPECT_NE(err.find("pdcsim: " + slave + ": the line has hung up; stopping\n"),
              std::string::npos)
        << err;
}

TEST(PdcsimOptions, RefusesBadOptionsWithoutStarting) {
    const std::vector<std::vector<std::string>> bad = {
        {"--unformatted", "E"},
        {"--serial-number", "12345678901234567890"},
        {"--cradle-version", "-1"},
        {"--port", "/dev/null"},  // excludes --pty, which the helper always gives
        {"--slow-ms", "-1"},
        {"--slow-ms", "soon"},
    };
    for (const auto& options : bad) {
        caddis_test::PdcsimProcess sim;
        EXPECT_FALSE(sim.Start(options)) << options[0];
        EXPECT_FALSE(fs::is_symlink(sim.Link())) << options[0];
    }
}

TEST(PdcsimOptions, LeavesAFileInPlaceOfTheLinkAlone) {
    caddis_test::PdcsimProcess sim;
    caddis_test::WriteText(sim.Link(), "someone's file");
    EXPECT_FALSE(sim.Start());
    EXPECT_EQ(caddis_test::ReadText(sim.Link()), "someone's file");
}

}  // namespace
