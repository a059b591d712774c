// 9600 baud at BER 1e-5: a few bits flip per transfer, but each frame takes seconds on the line,
// so one lost frame must not hold a stream up until the silence bound ends the call. Figures on
// the modelled line, deterministic in its virtual time.
#include "tests/linkrt/line_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

namespace caddis_test {
namespace {

constexpr int kBaud9600 = 9;
constexpr std::size_t kSize = 32 * 1024;

// Bytes that nothing compresses, so that the share of the line is the link's alone.
std::string Incompressible(std::uint32_t seed) {
    const auto bytes = MakeContent(Content::kRandom, kSize, seed);
    return {bytes.begin(), bytes.end()};
}

class SlowLine : public LineTest {
protected:
    // Opens the link on a 9600-baud line at BER 1e-5 with the seed given.
    void StartWith(std::uint32_t seed) {
        TX_ClosePort();
        Start({kBaud9600, 4096, 1e-5, linesim::ErrorModel::kDataBits, {}, seed});
        int opened = LINK_RT_NO_DEVICE;
        for (int attempt = 0; attempt < 3 && opened != LINK_RT_OK; ++attempt) opened = Open();
        ASSERT_EQ(opened, LINK_RT_OK);
    }

    // A GET of kSize bytes: its code, with the share of the line it took in share.
    int FromDevice(std::uint32_t data_seed) {
        const std::string data = Incompressible(data_seed);
        WriteText(pdc_root.Path() / "C" / "DATA" / "SCANS.DAT", data);
        // Nor any part an earlier failed GET kept, which this one would continue.
        for (const auto& entry : fs::directory_iterator(pc.Path())) fs::remove_all(entry.path());
        const int code = Paced(kSize, "GET", [] {
            return Req_UploadFile(const_cast<char*>("C:\\DATA\\SCANS.DAT"),
                                  const_cast<char*>("C:\\SCANS.DAT"), 1, 0);
        }, Bound());
        if (code == LINK_RT_OK) {
            EXPECT_TRUE(ReadText(pc.Path() / "SCANS.DAT") == data);
        }
        return code;
    }

    // A PUT of kSize bytes, likewise.
    int ToDevice(std::uint32_t data_seed) {
        const std::string data = Incompressible(data_seed);
        WriteText(pc.Path() / "PRICES.DAT", data);
        for (const auto& entry : fs::directory_iterator(pdc_root.Path() / "D"))
            fs::remove_all(entry.path());
        const int code = Paced(kSize, "PUT", [] {
            return Req_DownloadFile(const_cast<char*>("C:\\PRICES.DAT"),
                                    const_cast<char*>("D:\\"), 1, 0);
        }, Bound());
        if (code == LINK_RT_OK) {
            EXPECT_TRUE(ReadText(pdc_root.Path() / "D" / "PRICES.DAT") == data);
        }
        return code;
    }

    // Every frame may need several tries.
    std::chrono::milliseconds Bound() const {
        return std::chrono::milliseconds(10 * proto::LineTiming(Baud()).Time(kSize)) +
               std::chrono::seconds(60);
    }
};

// Seed 8 loses two of the device's 3808-byte frames in a row early in the GET: eight seconds
// in which no intact frame reaches the host, longer than its silence bound (7.7 s at 9600)
// though the device never stopped sending.
TEST_F(SlowLine, TwoLargeFramesLostInARowDoNotEndTheGet) {
    StartWith(8);
    std::vector<std::string> trace;
    server->SetTrace([&](const std::string& line) { trace.push_back(line); });
    EXPECT_EQ(FromDevice(21), LINK_RT_OK);
    // Lost, then sent again: without a loss the seed would show nothing.
    const auto again = std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
        return line.starts_with("> DATA_PART");
    });
    EXPECT_GT(again, 0);
}

// Twenty seeds each way: every transfer completes, and the average share of the line each
// way is printed (a figure to compare, not a bound per seed). The link's first stream pays for
// learning the line (its frames go uncoded until losses are reported, then coded), so half the
// seeds start with the GET and half with the PUT: the averages compare the directions alone.
TEST_F(SlowLine, TwentySeedsEachWayComplete) {
    constexpr std::uint32_t kSeeds = 20;
    double from_sum = 0, to_sum = 0;
    std::vector<std::uint32_t> from_failed, to_failed;
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        StartWith(seed);
        const auto from = [&] {
            if (FromDevice(21) == LINK_RT_OK)
                from_sum += share;
            else
                from_failed.push_back(seed);
        };
        const auto to = [&] {
            if (ToDevice(22) == LINK_RT_OK)
                to_sum += share;
            else
                to_failed.push_back(seed);
        };
        if (seed % 2 == 1) {
            from();
            to();
        } else {
            to();
            from();
        }
    }
    const auto average = [&](double sum, std::size_t failed) {
        return failed == kSeeds ? 0.0 : sum / static_cast<double>(kSeeds - failed);
    };
    std::printf("9600 baud, BER 1e-5, %u seeds: device to PC %.1f%% (%zu failed), PC to device "
                "%.1f%% (%zu failed)\n",
                kSeeds, average(from_sum, from_failed.size()), from_failed.size(),
                average(to_sum, to_failed.size()), to_failed.size());
    for (auto seed : from_failed) std::printf("  GET failed with seed %u\n", seed);
    for (auto seed : to_failed) std::printf("  PUT failed with seed %u\n", seed);
    EXPECT_TRUE(from_failed.empty());
    EXPECT_TRUE(to_failed.empty());
}

}  // namespace
}  // namespace caddis_test
