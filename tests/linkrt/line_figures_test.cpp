// Figures of the link on the modelled line: deterministic in its virtual time, so each is a
// bound the link must keep, whatever the machine's speed.
#include "link_rt/pdclink.h"
#include "tests/linkrt/line_fixture.h"
#include "tests/support/corpus.h"
#include "tests/support/file_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace caddis_test {
namespace {

constexpr int kBaud115200 = 13;

std::string AsText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

int Upload(const char* pdc_file, const char* pc_file) {
    return Req_UploadFile(const_cast<char*>(pdc_file), const_cast<char*>(pc_file), 1, 0);
}
int Download(const char* pc_file, const char* pdc_dir) {
    return Req_DownloadFile(const_cast<char*>(pc_file), const_cast<char*>(pdc_dir), 1, 0);
}

class LineFigures : public LineTest {
protected:
    // The original bytes per line time, over the line's raw rate: above 1, the data took less
    // line time than its size.
    double TimesTheLine(std::size_t bytes, std::chrono::milliseconds took) const {
        return static_cast<double>(proto::LineTiming(Baud()).Time(bytes)) /
               static_cast<double>(took.count());
    }
};

// A scan log compresses about 4.3 times as a whole: frames that stand for up to 16 KiB carry it
// at more than 4.2 times the line, both ways, alone and in a batch (as caddis-cli sends files).
TEST_F(LineFigures, ScanLogsGoAtMoreThanFourPointTwoTimesTheLineBothWays) {
    Start({kBaud115200});
    const std::string log = AsText(MakeContent(Content::kScanLog, 512 * 1024));
    WriteText(pdc_root.Path() / "C" / "DATA" / "SCANS.DAT", log);
    WriteText(pc.Path() / "LOG.DAT", log);
    ASSERT_EQ(Open(), LINK_RT_OK);
    pdclink* link = pdclink_default();
    const std::string batch_to = (pc.Path() / "BATCH.DAT").string();
    const std::string batch_from = (pc.Path() / "LOG.DAT").string();
    const pdclink_transfer get{"C:\\DATA\\SCANS.DAT", batch_to.c_str()};
    const pdclink_transfer put{batch_from.c_str(), "C:\\"};
    std::size_t done = 0;

    struct Way {
        const char* what;
        std::function<int()> call;
        fs::path copy;
    };
    const Way ways[] = {
        {"PDC to PC", [] { return Upload("C:\\DATA\\SCANS.DAT", "C:\\SCANS.DAT"); },
         pc.Path() / "SCANS.DAT"},
        {"PC to PDC", [] { return Download("C:\\LOG.DAT", "D:\\"); },
         pdc_root.Path() / "D" / "LOG.DAT"},
        {"PDC to PC in a batch", [&] { return pdclink_get_files(link, &get, 1, &done); },
         batch_to},
        {"PC to PDC in a batch", [&] { return pdclink_put_files(link, &put, 1, &done); },
         pdc_root.Path() / "C" / "LOG.DAT"},
    };
    for (const Way& way : ways) {
        const auto [result, took] = Timed(way.call);
        ASSERT_EQ(result, LINK_RT_OK) << way.what;
        EXPECT_TRUE(ReadText(way.copy) == log) << way.what << ": the copy differs";
        std::printf("scan log of %zu bytes, %s: %.2f x the line\n", log.size(), way.what,
                    TimesTheLine(log.size(), took));
        EXPECT_GE(TimesTheLine(log.size(), took), 4.2) << way.what;
    }
}

// A line that turns noisy (BER 1e-3) in the middle of a transfer, after frames have grown to
// what the clean line carried: a frame of 4 KiB lost then would get through whole about once in
// 4000 tries, and a link without pieces ends the call with 2000. Sent again in pieces of what the line now carries, it holds the
// stream up no longer; both ways the transfer completes byte-exact.
TEST_F(LineFigures, AFrameLostWhenTheLineTurnsNoisyGoesAgainInPieces) {
    VirtualLine::Options options;
    options.errors_after = 24 * 1024;
    Start({kBaud115200, 4096, 1e-3}, options);
    const std::string from_device = AsText(MakeContent(Content::kRandom, 64 * 1024, 31));
    const std::string to_device = AsText(MakeContent(Content::kRandom, 64 * 1024, 32));
    WriteText(pdc_root.Path() / "C" / "DATA" / "SCANS.DAT", from_device);
    WriteText(pc.Path() / "PRICES.DAT", to_device);
    std::vector<std::string> trace;
    server->SetTrace([&](const std::string& line) { trace.push_back(line); });
    ASSERT_EQ(Open(), LINK_RT_OK);

    EXPECT_EQ(Upload("C:\\DATA\\SCANS.DAT", "C:\\SCANS.DAT"), LINK_RT_OK);
    EXPECT_TRUE(ReadText(pc.Path() / "SCANS.DAT") == from_device) << "the copy differs";
    const auto pieces = [&](char way) {
        return std::count_if(trace.begin(), trace.end(), [&](const std::string& line) {
            return line.starts_with(std::string(1, way) + " DATA_PART");
        });
    };
    EXPECT_GT(pieces('>'), 0);
    // The file after it, the line noisy from the start.
    EXPECT_EQ(Download("C:\\PRICES.DAT", "D:\\"), LINK_RT_OK);
    EXPECT_TRUE(ReadText(pdc_root.Path() / "D" / "PRICES.DAT") == to_device) << "the copy differs";
}

// A hundred files of 1 KiB in one batch call: a request names them all, one stream carries
// their records, and the line stays busy between files: at least 97% of the line both ways.
TEST_F(LineFigures, AHundredSmallFilesInOneBatchKeepTheLineBusyBothWays) {
    constexpr std::size_t kFiles = 100, kSize = 1024;
    Start({kBaud115200});
    fs::create_directories(pc.Path() / "in");
    fs::create_directories(pc.Path() / "out");
    std::vector<std::string> names, contents;
    std::vector<std::string> get_from, get_to, put_from;
    for (std::size_t i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03zu.DAT", i);
        names.emplace_back(name);
        contents.push_back(AsText(MakeContent(Content::kRandom, kSize, 100 + i)));
        WriteText(pdc_root.Path() / "C" / "DATA" / name, contents.back());
        WriteText(pc.Path() / "out" / name, contents.back());
        get_from.push_back(std::string("C:\\DATA\\") + name);
        get_to.push_back((pc.Path() / "in" / name).string());
        put_from.push_back((pc.Path() / "out" / name).string());
    }
    std::vector<pdclink_transfer> gets, puts;
    for (std::size_t i = 0; i < kFiles; ++i) {
        gets.push_back({get_from[i].c_str(), get_to[i].c_str()});
        puts.push_back({put_from[i].c_str(), "D:\\"});
    }
    ASSERT_EQ(Open(), LINK_RT_OK);
    pdclink* link = pdclink_default();
    std::vector<std::string> trace;
    server->SetTrace([&](const std::string& line) { trace.push_back(line); });
    const auto requests = [&](const std::string& type) {
        return std::count_if(trace.begin(), trace.end(), [&](const std::string& line) {
            return line.starts_with("< " + type + " ");
        });
    };

    std::size_t done = 0;
    EXPECT_EQ(Paced(kFiles * kSize, "100 files from the device",
                    [&] { return pdclink_get_files(link, gets.data(), kFiles, &done); }),
              PDCLINK_OK)
        << pdclink_error(link);
    const double from_device = share;
    EXPECT_EQ(done, kFiles);
    EXPECT_EQ(requests("GET_FILES"), 1);
    EXPECT_EQ(Paced(kFiles * kSize, "100 files to the device",
                    [&] { return pdclink_put_files(link, puts.data(), kFiles, &done); }),
              PDCLINK_OK)
        << pdclink_error(link);
    const double to_device = share;
    EXPECT_EQ(done, kFiles);
    EXPECT_EQ(requests("PUT_FILES"), 1);
    for (std::size_t i = 0; i < kFiles; ++i) {
        EXPECT_TRUE(ReadText(pc.Path() / "in" / names[i]) == contents[i]) << names[i];
        EXPECT_TRUE(ReadText(pdc_root.Path() / "D" / names[i]) == contents[i]) << names[i];
    }
    EXPECT_GE(from_device, 97.0);
    EXPECT_GE(to_device, 97.0);
}

}  // namespace
}  // namespace caddis_test
