// linkbench against pdcsim on a pseudo-terminal: each scenario succeeds, reports figures that
// match what it moved, and fails visibly when the library call fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <regex>

#include "tests/support/corpus.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;
using caddis_test::PdcsimProcess;
using caddis_test::RandomText;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;

// Runs the linkbench program as a child for each scenario and holds the numbers it prints against
// the bytes found on disk. Linkbench() gives the exit status and the printed text, and Field()
// picks single numbers out of that text. The tests on LinkbenchTest first start pdcsim over a
// temporary root and pass its link as the port; the plain tests further down need no device. The
// PC's C: drive reaches the child through an environment variable, so SetUp has to run before any
// Linkbench() call.
struct Outcome {
    int status = -1;
    std::string output;
};

// Runs linkbench with these arguments (each quoted) and collects its one line of figures.
Outcome Linkbench(const std::vector<std::string>& args) {
    std::string command = caddis_test::BuildPath("LINKBENCH_PATH");
    // The single quotes keep the shell from eating the backslashes of paths such as C:\DATA.BIN;
    // an argument must not hold a single quote itself.
    for (const auto& arg : args) command += " '" + arg + "'";
    Outcome run;
    FILE* out = ::popen(command.c_str(), "r");
    // When no child could be started the status stays -1, which no exit code equals, and the
    // output stays empty.
    if (!out) return run;
    char piece[512];
    while (std::fgets(piece, sizeof piece, out)) run.output += piece;
    // pclose waits for the child, so its files are complete by the time a test reads them.
    const int status = ::pclose(out);
    // A child ended by a signal has no exit code and counts as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The value of a number field of the JSON line, or "" when it is missing.
std::string Field(const std::string& json, const std::string& key) {
    std::smatch match;
    // Needs exactly one space after the colon and an unquoted number: "bytes": 70000 gives 70000,
    // while a quoted value gives "". The key goes into the pattern as it is, so it must be a plain
    // word.
    const std::regex field("\"" + key + "\": (-?[0-9.]+)");
    return std::regex_search(json, match, field) ? match[1].str() : "";
}

class LinkbenchTest : public ::testing::Test {
protected:
    PdcsimProcess sim;
    TempRoot pc;  // the PC's C:\ (folder)

    // Children copy the environment when they start, so both variables are set first. The last
    // argument, 1, replaces what the test before left there, since each test has its own pc
    // folder.
    void SetUp() override {
        ::setenv("CADDIS_DRIVE_C", pc.Path().c_str(), 1);
        ::setenv("LINK_RT_TIMEOUT_MS", "2000", 1);
        fs::create_directories(sim.Root() / "C/IN");
        fs::create_directories(sim.Root() / "D");
        // A fatal failure in SetUp keeps the test body from running without a device.
        ASSERT_TRUE(sim.Start()) << "pdcsim did not get ready";
    }
    std::string Port() const { return sim.Link().string(); }
};

// The directions are the PDC's: upload brings a file to the PC, download sends one back. The
// second half sends the file the first half fetched, so the order matters. 70000 is above 65535,
// so a count cut to 16 bits would show.
TEST_F(LinkbenchTest, TransfersBothWaysReportTheirBytes) {
    const std::string data = RandomText(70000, 1);
    WriteText(sim.Root() / "C/DATA.BIN", data);
    const Outcome up =
        Linkbench({"upload", "--port", Port(), "--pdc", "C:\\DATA.BIN", "--pc", "C:\\DATA.BIN"});
    EXPECT_EQ(up.status, 0) << up.output;
    EXPECT_EQ(Field(up.output, "result"), "1") << up.output;
    EXPECT_EQ(Field(up.output, "bytes"), "70000");
    EXPECT_FALSE(Field(up.output, "hwm_kib").empty()) << up.output;
    EXPECT_EQ(ReadText(pc.Path() / "DATA.BIN"), data);

    const Outcome down = Linkbench(
        {"download", "--port", Port(), "--pdc", "C:\\IN\\DATA.BIN", "--pc", "C:\\DATA.BIN"});
    EXPECT_EQ(down.status, 0) << down.output;
    EXPECT_EQ(Field(down.output, "bytes"), "70000");
    EXPECT_EQ(ReadText(sim.Root() / "C/IN/DATA.BIN"), data);
}

TEST_F(LinkbenchTest, AFailedCallIsReportedWithItsCode) {
    const Outcome up =
        Linkbench({"upload", "--port", Port(), "--pdc", "C:\\NONE.BIN", "--pc", "C:\\NONE.BIN"});
    EXPECT_NE(up.status, 0);
    // The result field carries the library's code in place of the 1 of a success.
    EXPECT_EQ(Field(up.output, "result"), "2004") << up.output;
}

TEST_F(LinkbenchTest, BatchCopiesEveryFileOfTheDirectory) {
    // The index is also the seed, so the files differ and a mix-up among them would show below; 3
    // files of 1024 bytes make the 3072 expected.
    for (int i = 0; i < 3; ++i)
        WriteText(sim.Root() / ("C/SMALL/F" + std::to_string(i) + ".BIN"), RandomText(1024, i));
    fs::create_directories(pc.Path() / "BATCH");
    const Outcome run =
        Linkbench({"batch", "--port", Port(), "--pdc-dir", "C:\\SMALL", "--pc-dir", "C:\\BATCH"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Field(run.output, "files"), "3");
    EXPECT_EQ(Field(run.output, "failed"), "0");
    EXPECT_EQ(Field(run.output, "bytes"), "3072");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadText(pc.Path() / ("BATCH/F" + std::to_string(i) + ".BIN")),
                  RandomText(1024, i));
}

TEST_F(LinkbenchTest, LatencyListsTheDirectory) {
    for (int i = 0; i < 5; ++i)
        WriteText(sim.Root() / ("C/MANY/F" + std::to_string(i) + ".BIN"), "");
    const Outcome run = Linkbench({"latency", "--port", Port(), "--repeats", "3", "--exists",
                                   "C:\\MANY\\F2.BIN", "--list", "C:\\MANY"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Field(run.output, "failures"), "0");
    EXPECT_EQ(Field(run.output, "list_entries"), "5");
    // Times depend on the machine, so only a positive figure is asked for; a missing field makes
    // std::stod throw, which fails the test too.
    EXPECT_GT(std::stod(Field(run.output, "open_median_seconds")), 0);
}

TEST(LinkbenchPtyCopy, CopiesTheFileThroughAPtyPair) {
    TempRoot temp;
    const std::string data = RandomText(300000, 7);
    WriteText(temp.Path() / "in.bin", data);
    const Outcome run = Linkbench({"pty-copy", "--file", (temp.Path() / "in.bin").string(), "--out",
                                   (temp.Path() / "out.bin").string()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Field(run.output, "bytes"), "300000");
    EXPECT_EQ(ReadText(temp.Path() / "out.bin"), data);
}

TEST(LinkbenchCorpus, WritesEachKindAsTheGeneratorMakesIt) {
    TempRoot temp;
    for (const auto content : caddis_test::kEveryContent) {
        const std::string kind(caddis_test::ContentName(content));
        SCOPED_TRACE(kind);
        const auto out = temp.Path() / (kind + ".bin");
        const Outcome run = Linkbench(
            {"corpus", "--kind", kind, "--size", "5000", "--seed", "3", "--out", out.string()});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Field(run.output, "bytes"), "5000");
        // The same kind, size and seed must give the same bytes here and in the child.
        const auto made = caddis_test::MakeContent(content, 5000, 3);
        EXPECT_EQ(ReadText(out), std::string(made.begin(), made.end()));
    }
}

TEST(LinkbenchCorpus, AnUnknownKindFailsAndWritesNothing) {
    TempRoot temp;
    const auto out = temp.Path() / "none.bin";
    const Outcome run = Linkbench({"corpus", "--kind", "spreadsheet", "--out", out.string()});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(Field(run.output, "result"), "0") << run.output;
    EXPECT_FALSE(fs::exists(out));
}

// The ratio follows the content: a scan log shrinks several times, random data not at all
// (its frames go plain, each payload as long as its data, the last one's CRC besides).
TEST(LinkbenchCodec, ReportsTheRatioAndTheProcessorTimeOfEachEnd) {
    struct Case {
        const char* kind;
        // Bounds for 65536 bytes of content: a ratio of 2.5 allows a payload of at most 26214
        // bytes, and 0.99 to 1.0 allows 65536 to 66197, so random data may grow by about one
        // percent but not shrink.
        double least_ratio, most_ratio;
    } cases[] = {{"scan-log", 2.5, 20}, {"random", 0.99, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const Outcome run =
            Linkbench({"codec", "--kind", c.kind, "--size", "65536", "--rounds", "1"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Field(run.output, "result"), "1") << run.output;
        EXPECT_EQ(Field(run.output, "bytes"), "65536");
        const double payload = std::stod(Field(run.output, "payload_bytes"));
        const double ratio = std::stod(Field(run.output, "ratio"));
        // The printed ratio is worked out again from the printed payload, with room for rounding.
        EXPECT_NEAR(ratio, 65536 / payload, 1e-4);
        EXPECT_GE(ratio, c.least_ratio);
        EXPECT_LE(ratio, c.most_ratio);
        EXPECT_GT(std::stod(Field(run.output, "compress_ms_per_mib")), 0);
        EXPECT_GT(std::stod(Field(run.output, "expand_ms_per_mib")), 0);
        // Finding a slip costs the receiver something, and never the frames it came for.
        EXPECT_GT(std::stod(Field(run.output, "fec_slip_found_ms_per_mib")), 0);
    }
}

}  // namespace
