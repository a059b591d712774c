// The library and pdcsim agree in the handshake whether stream data goes compressed: files of
// every kind arrive byte-exact both ways with a device of version 1, one without compression,
// one with it, and a library told not to compress; the device's trace shows which frames went.
// Then compressed transfers over linesim at 115200 baud with a bit-error rate of 1e-5.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "link_rt/pdclink.h"
#include "tests/support/corpus.h"
#include "tests/support/linesim_process.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using caddis_test::Content;
using caddis_test::LinesimProcess;
using caddis_test::PdcsimProcess;
using caddis_test::TempRoot;

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Trace lines of frames of this type going the given way ('>' out of the device, '<' in).
int TracedFrames(const fs::path& trace, char way, const std::string& type) {
    std::ifstream in(trace);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(std::string(1, way) + " " + type + " ") != std::string::npos) ++count;
    return count;
}

struct Files {
    std::vector<std::uint8_t> log = caddis_test::MakeContent(Content::kScanLog, 96 * 1024);
    std::vector<std::uint8_t> noise = caddis_test::MakeContent(Content::kRandom, 24 * 1024);
};

// Copies both files to the device and back through link; each must come back as it went.
void RoundTrip(pdclink* link, PdcsimProcess& sim, const TempRoot& pc, const Files& files) {
    const std::pair<const char*, const std::vector<std::uint8_t>*> each[] = {
        {"SCAN.CSV", &files.log}, {"NOISE.BIN", &files.noise}};
    for (const auto& [name, bytes] : each) {
        SCOPED_TRACE(name);
        const fs::path out = pc.Path() / name;
        WriteFile(out, *bytes);
        ASSERT_EQ(pdclink_put(link, out.c_str(), "C:\\"), PDCLINK_OK) << pdclink_error(link);
        EXPECT_EQ(ReadFile(sim.Root() / "C" / name), *bytes);
        const fs::path back = pc.Path() / (std::string("back-") + name);
        ASSERT_EQ(pdclink_get(link, (std::string("C:\\") + name).c_str(), back.c_str()), PDCLINK_OK)
            << pdclink_error(link);
        EXPECT_EQ(ReadFile(back), *bytes);
    }
}

TEST(CompressionLinkTest, EachPairOfEndsAgreesAndMovesFilesExactly) {
    struct Case {
        const char* what;
        std::vector<std::string> device;
        const char* library_setting;  // LINK_RT_COMPRESSION, or null
        bool compressed;
    } cases[] = {
        {"both compress", {}, nullptr, true},
        {"a device without compression", {"--no-compression"}, nullptr, false},
        {"a device of version 1", {"--protocol-version", "1"}, nullptr, false},
        {"a library told not to compress", {}, "0", false},
    };
    const Files files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot pc;
        PdcsimProcess sim;
        sim.TraceTo(pc.Path() / "trace");
        ASSERT_TRUE(sim.Start(c.device));
        if (c.library_setting) ::setenv("LINK_RT_COMPRESSION", c.library_setting, 1);
        pdclink* link = nullptr;
        const int opened = pdclink_open(sim.Link().c_str(), nullptr, &link);
        ::unsetenv("LINK_RT_COMPRESSION");
        ASSERT_EQ(opened, PDCLINK_OK) << pdclink_error(link);
        RoundTrip(link, sim, pc, files);
        pdclink_close(link);
        sim.Stop();

        const fs::path trace = pc.Path() / "trace";
        EXPECT_EQ(TracedFrames(trace, '>', "DATA_Z") > 0, c.compressed);
        EXPECT_EQ(TracedFrames(trace, '<', "DATA_Z") > 0, c.compressed);
        // Random data goes plain either way.
        EXPECT_GT(TracedFrames(trace, '>', "DATA"), 0);
        EXPECT_GT(TracedFrames(trace, '<', "DATA"), 0);
    }
}

TEST(CompressionLinkTest, CompressedFilesCrossANoisyPacedLine) {
    TempRoot line_dir, pc;
    LinesimProcess line(line_dir, {"--baud", "115200", "--ber", "1e-5", "--seed", "7"});
    PdcsimProcess sim;
    sim.ServePort(line.link_b());
    ASSERT_TRUE(sim.Start({"--baud", "115200"}));
    pdclink* link = nullptr;
    ASSERT_EQ(pdclink_open(line.link_a().c_str(), nullptr, &link), PDCLINK_OK)
        << pdclink_error(link);
    RoundTrip(link, sim, pc, Files{});
    pdclink_close(link);
}

}  // namespace
