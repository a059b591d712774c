// linesim itself, on real pseudo-terminals.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "sim/linesim/faults.h"
#include "tests/support/linesim_process.h"

namespace caddis_test {
namespace {

using namespace std::chrono_literals;
using linesim::Direction;
using linesim::FaultSettings;
using linesim::FaultStream;
using linesim::Verdict;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(Linesim, CleanLineCarriesBytesBothWaysUnchanged) {
    struct Case {
        std::vector<std::string> args;
        std::size_t bytes;
    };
    const Case cases[] = {{{"--unpaced"}, 256 * 1024}, {{"--baud", "115200"}, 8 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempRoot dir;
        LinesimProcess sim(dir, c.args);
        EXPECT_EQ(sim.ready_line().rfind("linesim ready A=" + sim.link_a() + " (/dev/pts/", 0), 0u)
            << sim.ready_line();
        Port a(sim.link_a());
        Port b(sim.link_b());
        Transfer ab{&a, &b, RandomBytes(c.bytes, 1)};
        Transfer ba{&b, &a, RandomBytes(c.bytes, 2)};
        ASSERT_TRUE(Pump({&ab, &ba}, In(20s)));
        EXPECT_TRUE(ab.received == ab.sent);
        EXPECT_TRUE(ba.received == ba.sent);
    }
}

TEST(Linesim, EachDirectionRunsAtTheBaudRate) {
    TempRoot dir;
    LinesimProcess sim(dir, {"--baud", "9600"});
    Port a(sim.link_a());
    Port b(sim.link_b());
    Transfer ab{&a, &b, RandomBytes(2400, 3)};
    Transfer ba{&b, &a, RandomBytes(2400, 4)};
    ASSERT_TRUE(Pump({&ab, &ba}, In(15s)));
    for (const Transfer* t : {&ab, &ba}) {
        const double seconds =
            std::chrono::duration<double>(t->last_arrival - t->first_arrival).count();
        const double rate = static_cast<double>(t->received.size() - t->first_count) / seconds;
        std::printf("%s: %.1f B/s at 9600 baud (line: 960 B/s)\n", t == &ab ? "A>B" : "B>A", rate);
        // A loose bound: catches a pacer that does not pace or shares one clock between directions.
        EXPECT_GT(rate, 960 * 0.6);
        EXPECT_LT(rate, 960 * 1.25);
    }
}

TEST(Linesim, AUsbAdapterBeforeEndAPassesEveryByteInOrder) {
    // 100 bytes toward A are a full packet and a part of one, which only its timer sends on:
    // a line that forgot that timer would hold the last 38 bytes for good.
    TempRoot dir;
    LinesimProcess sim(dir, {"--baud", "115200", "--latency", "1", "--packet", "62"});
    Port a(sim.link_a());
    Port b(sim.link_b());
    Transfer ab{&a, &b, RandomBytes(100, 5)};
    Transfer ba{&b, &a, RandomBytes(100, 6)};
    ASSERT_TRUE(Pump({&ab, &ba}, In(10s)));
    EXPECT_TRUE(ab.received == ab.sent);
    EXPECT_TRUE(ba.received == ba.sent);
}

TEST(Linesim, ASeededLineCorruptsAndDropsExactlyAsItsFaultStreamSays) {
    TempRoot dir;
    const std::string log = dir.Path() / "log";
    LinesimProcess sim(
        dir, {"--unpaced", "--seed", "7", "--ber", "1e-3", "--drop-rate", "1e-3", "--log", log});
    Port a(sim.link_a());
    Port b(sim.link_b());
    Transfer ab{&a, &b, RandomBytes(64 * 1024, 5)};

    // The faults depend only on the seed and the offset: the test can work out what must arrive.
    FaultStream faults(FaultSettings{7, 1e-3, 1e-3}, Direction::kAtoB);
    Bytes expected;
    int flips = 0;
    for (std::uint8_t byte : ab.sent) {
        const Verdict v = faults.Next();
        flips += v.flip_mask != 0 && !v.dropped;
        if (!v.dropped) expected.push_back(static_cast<std::uint8_t>(byte ^ v.flip_mask));
    }
    ab.done = [&](const Bytes& got) { return got.size() >= expected.size(); };
    ASSERT_TRUE(Pump({&ab}, In(20s)));
    EXPECT_TRUE(ab.received == expected);
    EXPECT_NE(expected.size(), ab.sent.size());
    EXPECT_GT(flips, 0);

    sim.Signal(SIGTERM);
    ASSERT_EQ(sim.WaitExit(In(5s)), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '^')), flips) << text;
    EXPECT_NE(text.find("A>B drop @"), std::string::npos);
    EXPECT_NE(text.find("totals A>B carried 65536 delivered " + std::to_string(expected.size())),
              std::string::npos);
}

// On the UART model the far end reads what a UART makes of the ten bits: framing errors and
// slips, counted in the totals. The stream ends in 0xff characters (a hunt among them lands on a
// start bit) and a marker, with a seed under which noise spares both, so the receiver is in step
// for the marker whatever the timing.
TEST(Linesim, TheUartModelReadsFramingErrorsAndSlips) {
    constexpr double kBer = 1e-3;
    Bytes sent = RandomBytes(16 * 1024, 9);
    const Bytes marker = RandomBytes(16, 10);
    sent.insert(sent.end(), 32, 0xff);
    sent.insert(sent.end(), marker.begin(), marker.end());
    const std::size_t spared = 32 + marker.size();
    std::uint64_t seed = 1;
    for (;; ++seed) {
        FaultStream faults(FaultSettings{seed, kBer, 0, linesim::ErrorModel::kUart},
                           Direction::kAtoB);
        bool clean_end = true;
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (faults.Next().flip_mask != 0 && i >= sent.size() - spared) clean_end = false;
        if (clean_end) break;
    }

    TempRoot dir;
    const std::string log = dir.Path() / "log";
    LinesimProcess sim(dir, {"--unpaced", "--errors", "uart", "--seed", std::to_string(seed),
                             "--ber", "1e-3", "--log", log});
    Port a(sim.link_a());
    Port b(sim.link_b());
    Transfer ab{&a, &b, sent};
    ab.done = [&](const Bytes& got) {
        return got.size() >= marker.size() &&
               std::equal(marker.rbegin(), marker.rend(), got.rbegin());
    };
    ASSERT_TRUE(Pump({&ab}, In(20s)));
    EXPECT_FALSE(ab.received == ab.sent);

    sim.Signal(SIGTERM);
    std::string out;
    ASSERT_EQ(sim.WaitExit(In(5s), &out), 0);
    EXPECT_NE(ReadFile(log).find(" errors uart "), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex("A>B carried (\\d+) delivered (\\d+) .* framing (\\d+) false-starts (\\d+)")))
        << out;
    EXPECT_EQ(std::stoul(m[1]), sent.size());
    EXPECT_EQ(std::stoul(m[2]), ab.received.size());
    EXPECT_GT(std::stoul(m[3]), 0u) << out;
    EXPECT_GT(std::stoul(m[4]), 0u) << out;
}

TEST(Linesim, ACutLosesTheBytesOfItsWindowOnly) {
    TempRoot dir;
    const std::string log = dir.Path() / "log";
    LinesimProcess sim(
        dir, {"--baud", "19200", "--cut-after", "1000", "--cut-for", "300", "--log", log});
    Port a(sim.link_a());
    Port b(sim.link_b());
    Transfer ab{&a, &b, RandomBytes(4000, 6)};
    // The cut is over long before the end: the transfer is complete when the last bytes arrive.
    const Bytes tail(ab.sent.end() - 16, ab.sent.end());
    ab.done = [&](const Bytes& got) {
        return got.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), got.rbegin());
    };
    ASSERT_TRUE(Pump({&ab}, In(15s)));

    ASSERT_GE(ab.received.size(), 1000u + tail.size());
    EXPECT_TRUE(std::equal(ab.sent.begin(), ab.sent.begin() + 1000, ab.received.begin()));
    const std::size_t lost = ab.sent.size() - ab.received.size();
    // What came after the cut is exactly what was sent after the lost stretch.
    EXPECT_TRUE(
        std::equal(ab.received.begin() + 1000, ab.received.end(), ab.sent.begin() + 1000 + lost));
    std::printf("lost %zu bytes to a 300 ms cut at 19200 baud (line time: 576)\n", lost);
    EXPECT_GT(lost, 576 / 2);
    EXPECT_LT(lost, 576 * 2);

    sim.Signal(SIGTERM);
    ASSERT_EQ(sim.WaitExit(In(5s)), 0);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("cut after 1000 bytes (A>B 1000, B>A 0), for 300 ms"), std::string::npos)
        << text;
    EXPECT_NE(text.find("A>B cut @1000-" + std::to_string(1000 + lost - 1) + "\n"),
              std::string::npos)
        << text;
}

// Ends a cut for good: the signal lands at some moment, so bytes are offered until the line
// carries them.
void BringBackWithSigusr1(LinesimProcess& sim, Port& a, Port& b) {
    sim.Signal(SIGUSR1);
    Bytes got;
    const Deadline deadline = In(5s);
    while (got.empty() && std::chrono::steady_clock::now() < deadline) {
        a.WriteAll(Bytes(1, 'y'), deadline);
        got = b.Read(1, In(50ms));
    }
    ASSERT_EQ(got, Bytes(1, 'y'));
}

TEST(Linesim, ACutForGoodEndsOnSigusr1) {
    TempRoot dir;
    const std::string log = dir.Path() / "log";
    LinesimProcess sim(dir, {"--unpaced", "--cut-after", "0", "--cut-for", "0", "--log", log});
    Port a(sim.link_a());
    Port b(sim.link_b());
    a.WriteAll(Bytes(100, 'x'), In(5s));
    EXPECT_TRUE(b.Read(1, In(300ms)).empty());

    ASSERT_NO_FATAL_FAILURE(BringBackWithSigusr1(sim, a, b));

    sim.Signal(SIGTERM);
    ASSERT_EQ(sim.WaitExit(In(5s)), 0);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("A>B cut @0-99\n"), std::string::npos) << text;
    EXPECT_NE(text.find("line back: SIGUSR1"), std::string::npos) << text;
}

TEST(Linesim, Sigusr2CutsTheLineForGoodAtOnceAndSigusr1BringsItBack) {
    TempRoot dir;
    const std::string log = dir.Path() / "log";
    LinesimProcess sim(dir, {"--unpaced", "--log", log});
    Port a(sim.link_a());
    Port b(sim.link_b());
    a.WriteAll(Bytes(100, 'x'), In(5s));
    ASSERT_EQ(b.Read(100, In(5s)).size(), 100u);

    sim.Signal(SIGUSR2);
    // The log says when the cut has begun.
    const Deadline deadline = In(5s);
    while (ReadFile(log).find("for good") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    a.WriteAll(Bytes(50, 'z'), In(5s));
    EXPECT_TRUE(b.Read(1, In(300ms)).empty());

    ASSERT_NO_FATAL_FAILURE(BringBackWithSigusr1(sim, a, b));

    sim.Signal(SIGTERM);
    ASSERT_EQ(sim.WaitExit(In(5s)), 0);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("SIGUSR2\ncut after 100 bytes (A>B 100, B>A 0), for good\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("A>B cut @100-149\n"), std::string::npos) << text;
}

TEST(Linesim, SurvivesAnEndClosingAndReopeningWithoutSpinning) {
    TempRoot dir;
    LinesimProcess sim(dir, {"--unpaced"});
    auto a = std::make_unique<Port>(sim.link_a());
    Port b(sim.link_b());
    b.WriteAll(Bytes{1, 2, 3}, In(5s));
    EXPECT_EQ(a->Read(3, In(5s)), (Bytes{1, 2, 3}));

    a.reset();
    b.WriteAll(Bytes(100, 9), In(5s));  // towards the closed end
    const long before = sim.CpuTicks();
    std::this_thread::sleep_for(500ms);  // a window to measure the idle line's CPU use in
    const long used = sim.CpuTicks() - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "linesim busy while an end was closed";

    a = std::make_unique<Port>(sim.link_a());
    Transfer ab{a.get(), &b, RandomBytes(4096, 7)};
    ASSERT_TRUE(Pump({&ab}, In(5s)));
    EXPECT_TRUE(ab.received == ab.sent);
    // What was sent towards A while it was closed waits for it, followed by the new bytes.
    b.WriteAll(Bytes{4, 5}, In(5s));
    Bytes got = a->Read(102, In(5s));
    EXPECT_EQ(got.size(), 102u);
    EXPECT_EQ(Bytes(got.end() - 2, got.end()), (Bytes{4, 5}));
}

TEST(Linesim, SigtermRemovesTheLinksAndPrintsTotals) {
    TempRoot dir;
    LinesimProcess sim(dir, {});
    EXPECT_TRUE(IsLink(sim.link_a()));
    EXPECT_TRUE(IsLink(sim.link_b()));
    EXPECT_EQ(std::filesystem::read_symlink(sim.link_a()).string().rfind("/dev/pts/", 0), 0u);
    {
        Port a(sim.link_a());
        Port b(sim.link_b());
        Transfer ab{&a, &b, RandomBytes(10, 8)};
        ASSERT_TRUE(Pump({&ab}, In(5s)));
    }
    sim.Signal(SIGTERM);
    std::string out;
    ASSERT_EQ(sim.WaitExit(In(5s), &out), 0);
    EXPECT_FALSE(IsLink(sim.link_a()));
    EXPECT_FALSE(IsLink(sim.link_b()));
    EXPECT_NE(out.find("linesim totals A>B carried 10 delivered 10 "), std::string::npos) << out;
    EXPECT_NE(out.find("linesim totals B>A carried 0 "), std::string::npos) << out;
}

TEST(Linesim, RefusesToReplaceAFileThatIsNotALink) {
    TempRoot dir;
    std::ofstream(dir.Path() / "a") << "keep";
    EXPECT_THROW(LinesimProcess(dir, {}), std::runtime_error);
    EXPECT_EQ(ReadFile(dir.Path() / "a"), "keep");
}

}  // namespace
}  // namespace caddis_test
