// Transfers both ways over a line with bit errors, lost bytes or a short cut: every file arrives
// byte-exact. The default run moves 128 KiB each way per line (about 23 s of line time at
// 115200 baud); CADDIS_LONG_TESTS=1 moves 512 KiB.
#include "tests/faults/faulty_line.h"

namespace caddis_test {
namespace {

struct NoisyCase {
    const char* name;
    std::vector<std::string> faults;  // linesim options
    std::uint32_t seed;               // default seed of the line's faults
    const char* harm;                 // the total that must show harm, or null where it may not
};

std::size_t FileSize() { return (LongTests() ? 512 : 128) * 1024; }

class NoisyLine : public FaultyLine, public ::testing::WithParamInterface<NoisyCase> {};

TEST_P(NoisyLine, TransfersBothWaysAreByteExact) {
    const NoisyCase& c = GetParam();
    const std::string to_pdc = RandomText(FileSize(), 1);
    const std::string to_pc = RandomText(FileSize() + 7, 2);
    WriteText(pc.Path() / "OUT" / "TOPDC.DAT", to_pdc);
    WriteText(Pdc("D/SCANS/TOPC.DAT"), to_pc);
    std::filesystem::create_directories(pc.Path() / "BACK");
    ASSERT_NO_FATAL_FAILURE(Connect(c.faults, c.seed));

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Req_DownloadFile("C:\\OUT\\TOPDC.DAT", "D:\\SCANS", 1, 0), LINK_RT_OK);
    EXPECT_TRUE(ReadText(Pdc("D/SCANS/TOPDC.DAT")) == to_pdc) << "PC to PDC differs";
    ASSERT_EQ(Req_UploadFile("D:\\SCANS\\TOPC.DAT", "C:\\BACK\\TOPC.DAT", 1, 0), LINK_RT_OK);
    EXPECT_TRUE(ReadText(pc.Path() / "BACK" / "TOPC.DAT") == to_pc) << "PDC to PC differs";
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    const std::string totals = StopLine();
    std::cout << c.name << ": " << (to_pdc.size() + to_pc.size()) / 1024 << " KiB in "
              << seconds.count() << " s\n";
    if (c.harm != nullptr) {
        EXPECT_GT(Total(totals, c.harm), 0u) << "the line did no harm";
    }
}

// The 1 s cut comes halfway through the first file (both directions count).
const std::string kHalfway = std::to_string(FileSize() / 2);

INSTANTIATE_TEST_SUITE_P(
    Faults, NoisyLine,
    ::testing::Values(NoisyCase{"ber_1e6", {"--ber", "1e-6"}, 106, nullptr},
                      NoisyCase{"ber_1e5", {"--ber", "1e-5"}, 105, "flipped"},
                      NoisyCase{"ber_1e4", {"--ber", "1e-4"}, 104, "flipped"},
                      NoisyCase{"drops", {"--drop-rate", "1e-4"}, 201, "dropped"},
                      NoisyCase{
                          "cut_1s", {"--cut-after", kHalfway, "--cut-for", "1000"}, 301, "cut"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace caddis_test
