// A line cut in the middle of a frame, in either direction, while the link stays open: the
// transfer under way ends with 2000; once the line is back, the next request on the same link
// is answered at once. Each receiver gives up the frame the cut left half received after the
// line has been quiet inside it, instead of taking the next frames for the rest of it.
#include <csignal>

#include "tests/faults/faulty_line.h"

namespace caddis_test {
namespace {

constexpr int kSilenceMs = 2000;  // LINK_RT_TIMEOUT_MS: a retry every 500 ms
constexpr std::size_t kFileSize = 96 * 1024;
constexpr const char* kCutAfter = "12000";  // bytes on the line, well inside a data frame

struct MidFrameCase {
    const char* name;
    bool to_pc;  // the cut frame travels to the PC (upload) or to the PDC (download)
    std::uint32_t seed;
};

class MidFrameCut : public FaultyLine, public ::testing::WithParamInterface<MidFrameCase> {
protected:
    // How many requests of this name pdcsim has received, by its trace.
    std::size_t Received(const std::string& name) {
        const std::string trace = ReadText(line_dir.Path() / "pdcsim.trace");
        const std::string mark = "< " + name + " seq ";
        std::size_t count = 0;
        for (auto at = trace.find(mark); at != std::string::npos; at = trace.find(mark, at + 1))
            ++count;
        return count;
    }
};

TEST_P(MidFrameCut, TheNextRequestOnTheSameLinkIsAnsweredAtOnce) {
    const MidFrameCase& c = GetParam();
    ::setenv("LINK_RT_TIMEOUT_MS", std::to_string(kSilenceMs).c_str(), 1);
    const std::string content = RandomText(kFileSize, c.seed);
    WriteText(pc.Path() / "OUT" / "BIG.DAT", content);
    WriteText(Pdc("C/DATA/BIG.DAT"), content);
    std::filesystem::create_directories(pc.Path() / "BACK");
    ASSERT_NO_FATAL_FAILURE(Connect({"--cut-after", kCutAfter, "--cut-for", "0"}, c.seed));

    EXPECT_EQ(c.to_pc ? Req_UploadFile("C:\\DATA\\BIG.DAT", "C:\\BACK\\BIG.DAT", 1, 0)
                      : Req_DownloadFile("C:\\OUT\\BIG.DAT", "D:\\", 1, 0),
              LINK_RT_CONNECTION_FAIL);

    line->Signal(SIGUSR1);  // the line is whole again; the link was never closed
    EXPECT_EQ(Req_FileExist("C:\\DATA\\BIG.DAT"), LINK_RT_OK);
    // Answered at the first try: neither end took the request or its answer for the rest of
    // the frame the cut broke off.
    EXPECT_EQ(Received("FILE_EXISTS"), 1u);
    EXPECT_EQ(Req_DirectoryExist("C:\\DATA"), LINK_RT_OK);
    EXPECT_GT(Total(StopLine(), "cut"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, MidFrameCut,
                         ::testing::Values(MidFrameCase{"to_pc", true, 501},
                                           MidFrameCase{"to_pdc", false, 502}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace caddis_test
