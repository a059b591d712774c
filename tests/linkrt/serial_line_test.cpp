// The library against the emulator's request handling over a modelled serial line at every
// baud code, with a UART's 4 KiB transmit buffer and a pseudo-terminal's 64 KiB: what a real
// port does to a link that a pseudo-terminal hides. Time is virtual, so a transfer of ten
// seconds of line time at 110 baud runs in milliseconds.
#include "tests/linkrt/line_fixture.h"
#include "tests/support/random_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace caddis_test {
namespace {

using namespace std::chrono_literals;

std::string Name(const ::testing::TestParamInfo<LineCase>& info) {
    return std::to_string(proto::kBaudRates[info.param.baud_code]) + "baud_" +
           std::to_string(info.param.transmit_buffer / 1024) + "KiB";
}

std::vector<LineCase> EveryRateAndBuffer() {
    std::vector<LineCase> cases;
    for (int code = 0; code < static_cast<int>(std::size(proto::kBaudRates)); ++code)
        for (std::size_t buffer : {std::size_t{4096}, std::size_t{64 * 1024}})
            cases.push_back({code, buffer});
    return cases;
}

class SerialLine : public LineTest, public ::testing::WithParamInterface<LineCase> {
protected:
    void SetUp() override { Start(GetParam()); }
};

TEST_P(SerialLine, OpensListsAndCopiesBothWaysByteExact) {
    WriteText(pdc_root.Path() / "C" / "DATA" / "A.TXT", "alpha");
    WriteText(pdc_root.Path() / "C" / "DATA" / "B.TXT", "bravo!");
    const std::string from_device = RandomText(TransferSize(), 11);
    const std::string to_device = RandomText(TransferSize(), 12);
    WriteText(pdc_root.Path() / "C" / "DATA" / "SCANS.DAT", from_device);
    WriteText(pc.Path() / "PRICES.DAT", to_device);

    ASSERT_EQ(Open(), LINK_RT_OK);

    int length = 0;
    ASSERT_EQ(
        Within(
            BoundFor(200), [&] { return Req_DirDataLen(const_cast<char*>("C:\\DATA"), &length); },
            "Req_DirDataLen"),
        LINK_RT_OK);
    std::vector<char> listing(static_cast<std::size_t>(length));
    int count = 0;
    ASSERT_EQ(Req_Dir(listing.data(), &count), LINK_RT_OK);
    EXPECT_EQ(count, 3);

    EXPECT_EQ(Paced(from_device.size(), "upload",
                    [] {
                        return Req_UploadFile(const_cast<char*>("C:\\DATA\\SCANS.DAT"),
                                              const_cast<char*>("C:\\SCANS.DAT"), 1, 0);
                    }),
              LINK_RT_OK);
    EXPECT_TRUE(ReadText(pc.Path() / "SCANS.DAT") == from_device) << "the copy differs";

    EXPECT_EQ(Paced(to_device.size(), "download",
                    [] {
                        return Req_DownloadFile(const_cast<char*>("C:\\PRICES.DAT"),
                                                const_cast<char*>("D:\\"), 1, 0);
                    }),
              LINK_RT_OK);
    EXPECT_TRUE(ReadText(pdc_root.Path() / "D" / "PRICES.DAT") == to_device) << "the copy differs";

    EXPECT_EQ(FileExists("D:\\PRICES.DAT"), LINK_RT_OK);
}

// The device refuses a download at once while a buffer's worth of its frames is still queued:
// the refusal is the call's result, and the queue does not hold up the next call.
TEST_P(SerialLine, ARefusedDownloadLeavesTheLinkWorking) {
    WriteText(pc.Path() / "BIG.DAT", RandomText(TransferSize(), 13));
    ASSERT_EQ(Open(), LINK_RT_OK);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Within(
                      BoundFor(0),
                      [] {
                          return Req_DownloadFile(const_cast<char*>("C:\\BIG.DAT"),
                                                  const_cast<char*>("D:\\MISSING"), 1, 0);
                      },
                      "Req_DownloadFile"),
                  LINK_RT_NOT_FOUND)
            << "round " << round;
        EXPECT_EQ(FileExists("D:\\NONE.DAT"), LINK_RT_NOT_FOUND) << "round " << round;
    }
    EXPECT_FALSE(fs::exists(pdc_root.Path() / "D" / "MISSING"));
}

// A cut shorter than the silence a call waits through costs time, not the transfer; a cut for
// good ends the call within its bound, and the link answers again once the line is back.
TEST_P(SerialLine, ACutLineEndsTheCallInTimeAndTheNextCallWorks) {
    const std::string data = RandomText(TransferSize(), 14);
    WriteText(pdc_root.Path() / "C" / "DATA" / "SCANS.DAT", data);
    ASSERT_EQ(Open(), LINK_RT_OK);

    line->CutUntil(line->Now() + 1500ms);
    EXPECT_EQ(Within(
                  BoundFor(data.size()) + 1500ms,
                  [] {
                      return Req_UploadFile(const_cast<char*>("C:\\DATA\\SCANS.DAT"),
                                            const_cast<char*>("C:\\SCANS.DAT"), 1, 0);
                  },
                  "Req_UploadFile through a short cut"),
              LINK_RT_OK);
    EXPECT_TRUE(ReadText(pc.Path() / "SCANS.DAT") == data) << "the copy differs";

    line->CutForGood();
    EXPECT_EQ(Within(
                  BoundFor(data.size()),
                  [] {
                      return Req_UploadFile(const_cast<char*>("C:\\DATA\\SCANS.DAT"),
                                            const_cast<char*>("C:\\AGAIN.DAT"), 1, 0);
                  },
                  "Req_UploadFile through a cut for good"),
              LINK_RT_CONNECTION_FAIL);
    EXPECT_FALSE(fs::exists(pc.Path() / "AGAIN.DAT"));
    EXPECT_FALSE(HasTemporaryOf(pc.Path(), "AGAIN.DAT"));
    EXPECT_EQ(FileExists("C:\\DATA\\SCANS.DAT"), LINK_RT_CONNECTION_FAIL);

    line->CutUntil(line->Now());
    EXPECT_EQ(FileExists("C:\\DATA\\SCANS.DAT"), LINK_RT_OK);
}

// A line that gets worse never ends a transfer while bytes still get through: frames shrink to
// what the line carries, and the link's first stream starts small enough for it.
struct NoisyCase {
    LineCase line;
    std::size_t size;
};

class NoisyLine : public LineTest, public ::testing::WithParamInterface<NoisyCase> {
protected:
    void SetUp() override { Start(GetParam().line); }
};

TEST_P(NoisyLine, TransfersCompleteByteExactBothWays) {
    const std::size_t size = GetParam().size;
    const std::string from_device = RandomText(size, 21);
    const std::string to_device = RandomText(size, 22);
    WriteText(pdc_root.Path() / "C" / "DATA" / "SCANS.DAT", from_device);
    WriteText(pc.Path() / "PRICES.DAT", to_device);
    // Every request may need several tries, and the frames many.
    const auto bound = std::chrono::milliseconds(10 * proto::LineTiming(Baud()).Time(size)) + 60s;

    int opened = LINK_RT_NO_DEVICE;
    for (int attempt = 0; attempt < 3 && opened != LINK_RT_OK; ++attempt) opened = Open();
    ASSERT_EQ(opened, LINK_RT_OK);
    EXPECT_EQ(Paced(
                  size, "upload",
                  [] {
                      return Req_UploadFile(const_cast<char*>("C:\\DATA\\SCANS.DAT"),
                                            const_cast<char*>("C:\\SCANS.DAT"), 1, 0);
                  },
                  bound),
              LINK_RT_OK);
    EXPECT_TRUE(ReadText(pc.Path() / "SCANS.DAT") == from_device) << "the copy differs";
    EXPECT_EQ(Paced(
                  size, "download",
                  [] {
                      return Req_DownloadFile(const_cast<char*>("C:\\PRICES.DAT"),
                                              const_cast<char*>("D:\\"), 1, 0);
                  },
                  bound),
              LINK_RT_OK);
    EXPECT_TRUE(ReadText(pdc_root.Path() / "D" / "PRICES.DAT") == to_device) << "the copy differs";
    EXPECT_GT(line->FlippedBits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, NoisyLine,
    ::testing::Values(NoisyCase{{13, 4096, 1e-3}, 64 * 1024},
                      NoisyCase{{13, 4096, 1e-4}, 64 * 1024}, NoisyCase{{9, 4096, 1e-5}, 32 * 1024},
                      NoisyCase{{7, 4096, 1e-4}, 8 * 1024}),
    [](const ::testing::TestParamInfo<NoisyCase>& info) {
        return std::to_string(proto::kBaudRates[info.param.line.baud_code]) + "baud_" +
               std::to_string(static_cast<int>(-std::log10(info.param.line.bit_error_rate))) + "e";
    });

INSTANTIATE_TEST_SUITE_P(EveryBaudCode, SerialLine, ::testing::ValuesIn(EveryRateAndBuffer()),
                         Name);

}  // namespace
}  // namespace caddis_test
