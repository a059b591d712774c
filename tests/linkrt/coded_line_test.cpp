// Coded frames between the library and the emulator's request handling over the modelled
// serial line (virtual time, so every figure is the same on every run): what they do for a
// noisy line's throughput, that a clean line stays at the framing limit, that the strength
// follows the line up and down, and that a device without the capability works as before.
#include "link_rt/link_rt.h"
#include "linkrt/trace.h"
#include "protocol/messages.h"
#include "tests/linkrt/line_fixture.h"
#include "tests/support/random_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace caddis_test {
namespace {

constexpr int k115200 = 13;

std::vector<std::string> g_host_trace;
void CollectHostTrace(const char* line) { g_host_trace.emplace_back(line); }

bool Mentions(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The modelled line at 115200 baud with the device's capabilities of the test's choosing and
// both ends' traces kept.
class CodedLine : public LineTest {
protected:
    std::vector<std::string> device_trace;

    void Start(double bit_error_rate, std::uint32_t device_capabilities = proto::kOurCapabilities,
               std::uint32_t seed = 7) {
        ::setenv("LINK_RT_DEBUG", "1", 1);
        g_host_trace.clear();
        LINK_RT_SetTraceHandler(CollectHostTrace);
        LineTest::Start({.baud_code = k115200, .bit_error_rate = bit_error_rate, .seed = seed});
        server->SetProtocol(proto::kProtocolVersion, device_capabilities);
        server->SetTrace([this](const std::string& l) { device_trace.push_back(l); });
        int opened = LINK_RT_NO_DEVICE;
        for (int attempt = 0; attempt < 3 && opened != LINK_RT_OK; ++attempt)
            opened = TX_OpenPort(0, 1, k115200, 8, 0, 1);
        ASSERT_EQ(opened, LINK_RT_OK);
    }

    void TearDown() override {
        LineTest::TearDown();
        LINK_RT_SetTraceHandler(nullptr);
        ::unsetenv("LINK_RT_DEBUG");
    }

    // Copies size bytes from the device and back, byte-exact; the share of the line each took.
    struct Shares {
        double from_device = 0, to_device = 0;
    };
    Shares BothWays(std::size_t size, std::uint32_t seed) {
        const std::string text = RandomText(size, seed);
        WriteText(pdc_root.Path() / "C" / "SCANS.DAT", text);
        Shares shares;
        shares.from_device = Share(size, [] {
            return Req_UploadFile(const_cast<char*>("C:\\SCANS.DAT"), const_cast<char*>("C:\\SCANS.DAT"), 1, 0);
        });
        EXPECT_TRUE(ReadText(pc.Path() / "SCANS.DAT") == text) << "the copy from the device differs";
        shares.to_device = Share(size, [] {
            return Req_DownloadFile(const_cast<char*>("C:\\SCANS.DAT"), const_cast<char*>("D:\\"), 1, 0);
        });
        EXPECT_TRUE(ReadText(pdc_root.Path() / "D" / "SCANS.DAT") == text) << "the copy to the device differs";
        return shares;
    }

    template <class Call>
    double Share(std::size_t size, Call call) {
        const auto start = line->Now();
        EXPECT_EQ(call(), LINK_RT_OK);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(line->Now() - start);
        const double line_us = 1e6 * 10.0 * static_cast<double>(size) / Baud();
        return 100.0 * line_us / static_cast<double>(took.count());
    }
};

struct Figure {
    double bit_error_rate;
    std::size_t size;
    // Percent of the line with coded frames (data bits flipped), on average over kSeeds: the
    // link's first stream (from the device), which begins plain and small, and the next (to it).
    double first_at_least, next_at_least;
};

// A noisy line's figure on one seed turns on where its first losses fall (a frame lost whole
// before the code came on, or two at once, costs a timer), and any change to the bytes on the
// line moves them: the floors hold for the mean of a few.
constexpr std::uint32_t kSeeds[] = {7, 8, 9, 10};

TEST_F(CodedLine, NoisyLinesStayNearTheLineRateAndACleanOneAtTheFramingLimit) {
    const Figure figures[] = {
        {0, 256 * 1024, 99.4, 99.4},
        // The first stream at 1e-5 pays for frames lost whole before the code came on.
        {1e-5, 256 * 1024, 95, 97},
        {1e-4, 256 * 1024, 93, 93},
        // The first stream at 1e-3 loses coded frames before the strength catches up.
        {1e-3, 64 * 1024, 70, 78}};
    for (const auto& f : figures) {
        SCOPED_TRACE(testing::Message() << "BER " << f.bit_error_rate);
        Start(f.bit_error_rate, proto::kOurCapabilities & ~proto::kCapFec);
        const Shares plain = BothWays(f.size, 31);
        TearDown();
        Shares coded;
        std::string each;
        for (const std::uint32_t seed : kSeeds) {
            Start(f.bit_error_rate, proto::kOurCapabilities, seed);
            const Shares shares = BothWays(f.size, 31);
            TearDown();
            coded.from_device += shares.from_device / std::size(kSeeds);
            coded.to_device += shares.to_device / std::size(kSeeds);
            char one[32];
            std::snprintf(one, sizeof one, " %.1f/%.1f", shares.from_device, shares.to_device);
            each += one;
        }
        std::printf("115200 baud, BER %g, %zu KiB from the device / to it: plain frames %.1f%% / %.1f%%, "
                    "coded %.1f%% / %.1f%% of the line (seeds:%s)\n",
                    f.bit_error_rate, f.size / 1024, plain.from_device, plain.to_device,
                    coded.from_device, coded.to_device, each.c_str());
        EXPECT_GE(coded.from_device, f.first_at_least);
        EXPECT_GE(coded.to_device, f.next_at_least);
    }
}

TEST_F(CodedLine, StrengthRisesWithTheNoiseAndFallsWhenTheLineIsCleanAgain) {
    Start(1e-4);
    EXPECT_TRUE(Mentions(g_host_trace, "coded frames"));
    BothWays(64 * 1024, 41);
    EXPECT_TRUE(Mentions(device_trace, "fec: strength ")) << "the device never coded its frames";
    EXPECT_TRUE(Mentions(g_host_trace, "fec: repaired ")) << "the host repaired nothing";
    EXPECT_TRUE(Mentions(g_host_trace, "fec: strength ")) << "the host never coded its frames";
    EXPECT_GT(server->FecParity(), 0u);

    line->SetBitErrorRate(0);
    device_trace.clear();
    g_host_trace.clear();
    BothWays(256 * 1024, 42);
    EXPECT_TRUE(Mentions(device_trace, "fec: strength 0 parity bytes"));
    EXPECT_TRUE(Mentions(g_host_trace, "fec: strength 0 parity bytes"));
    EXPECT_EQ(server->FecParity(), 0u);
}

TEST_F(CodedLine, ACleanLineNeverCodesItsFrames) {
    Start(0);
    BothWays(128 * 1024, 43);
    EXPECT_FALSE(Mentions(device_trace, "fec:"));
    EXPECT_FALSE(Mentions(g_host_trace, "fec:"));
}

TEST_F(CodedLine, ADeviceWithoutTheCapabilityGetsPlainFramesOnANoisyLine) {
    Start(1e-4, proto::kOurCapabilities & ~proto::kCapFec);
    EXPECT_FALSE(Mentions(g_host_trace, "coded frames"));
    BothWays(64 * 1024, 44);
    EXPECT_FALSE(Mentions(device_trace, "fec:"));
    EXPECT_FALSE(Mentions(g_host_trace, "fec:"));
    EXPECT_EQ(server->FecParity(), 0u);
}

}  // namespace
}  // namespace caddis_test
