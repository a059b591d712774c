// A line cut for good mid-transfer: the call ends with 2000 within the library's silence bound,
// nothing is left under the final name (an older file keeps its content), and once the line is
// back (linesim gets SIGUSR1) the next open works and the transfer goes through.
#include <csignal>

#include "tests/faults/faulty_line.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;

constexpr int kSilenceMs = 1000;  // LINK_RT_TIMEOUT_MS for these tests
constexpr std::size_t kFileSize = 96 * 1024;
constexpr const char* kCutAfter = "12000";  // bytes on the line, about 1 s into the transfer

struct CutCase {
    const char* name;
    bool to_pc;       // upload (PDC to PC) or download (PC to PDC)
    bool older_file;  // the target already holds an older file of the same name
    std::uint32_t seed;
};

class LineCut : public FaultyLine, public ::testing::WithParamInterface<CutCase> {};

TEST_P(LineCut, EndsWith2000KeepsTheTargetAndTheNextOpenWorks) {
    const CutCase& c = GetParam();
    ::setenv("LINK_RT_TIMEOUT_MS", std::to_string(kSilenceMs).c_str(), 1);
    const std::string content = RandomText(kFileSize, c.seed);
    WriteText(pc.Path() / "OUT" / "BIG.DAT", content);
    WriteText(Pdc("C/DATA/BIG.DAT"), content);
    const fs::path target_dir = c.to_pc ? pc.Path() / "BACK" : Pdc("D/SCANS");
    fs::create_directories(target_dir);
    const fs::path target = target_dir / "BIG.DAT";
    if (c.older_file) WriteText(target, "older");
    const auto transfer = [&] {
        return c.to_pc ? Req_UploadFile("C:\\DATA\\BIG.DAT", "C:\\BACK\\BIG.DAT", 1, 0)
                       : Req_DownloadFile("C:\\OUT\\BIG.DAT", "D:\\SCANS", 1, 0);
    };
    ASSERT_NO_FATAL_FAILURE(Connect({"--cut-after", kCutAfter, "--cut-for", "0"}, c.seed));

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(transfer(), LINK_RT_CONNECTION_FAIL);
    const auto took = std::chrono::steady_clock::now() - started;
    std::cout << c.name << ": gave up after " << std::chrono::duration<double>(took).count()
              << " s\n";
    // About 1 s of line time before the cut, then the silence bound; the rest is slack for a
    // loaded machine, far below anything that could be mistaken for a hang.
    EXPECT_LT(took, std::chrono::milliseconds(1000 + kSilenceMs + 4000));
    if (c.older_file) {
        EXPECT_EQ(ReadText(target), "older");
    } else {
        EXPECT_FALSE(fs::exists(target));
    }
    if (c.to_pc) {
        // What arrived stays as the hidden part the next transfer continues; nothing else.
        std::vector<std::string> left;
        for (const auto& name : Names(target_dir))
            if (name != "BIG.DAT") left.push_back(name);
        ASSERT_EQ(left.size(), 1u) << "temporary left";
        EXPECT_TRUE(left[0].starts_with(".BIG.DAT.caddis-part-")) << left[0];
    }

    // The line is whole again: the default silence bound, so that a machine busy with other
    // tests cannot pass for a device gone quiet.
    line->Signal(SIGUSR1);
    ::unsetenv("LINK_RT_TIMEOUT_MS");
    ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK) << "the line came back";
    ASSERT_EQ(transfer(), LINK_RT_OK);
    EXPECT_TRUE(ReadText(target) == content);
    EXPECT_FALSE(HasTemporaryOf(target_dir, "BIG.DAT")) << "a part or temporary left";
    EXPECT_GT(Total(StopLine(), "cut"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, LineCut,
                         ::testing::Values(CutCase{"upload_new", true, false, 401},
                                           CutCase{"upload_over_older", true, true, 402},
                                           CutCase{"download_new", false, false, 403},
                                           CutCase{"download_over_older", false, true, 404}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace caddis_test
