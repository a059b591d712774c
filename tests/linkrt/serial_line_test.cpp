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

// A USB adapter holds a reply shorter than its packet until its latency timer runs out: a
// question and its answer take the timer's length longer than without it, once per answer.
class UsbAdapter : public LineTest {
protected:
    std::chrono::microseconds AskWith(std::chrono::milliseconds latency) {
        TX_ClosePort();
        Start(LineCase{16, 4096, 0, linesim::ErrorModel::kDataBits, latency});
        WriteText(pdc_root.Path() / "C" / "DATA" / "A.TXT", "alpha");
        EXPECT_EQ(Open(), LINK_RT_OK);
        const auto start = line->Now();
        EXPECT_EQ(FileExists("C:\\DATA\\A.TXT"), LINK_RT_OK);
        return std::chrono::duration_cast<std::chrono::microseconds>(line->Now() - start);
    }
};

TEST_F(UsbAdapter, HoldsAShortAnswerForItsLatencyTimer) {
    const auto plain = AskWith(0ms);
    for (const auto latency : {1ms, 16ms}) {
        const auto held = AskWith(latency) - plain;
        EXPECT_GE(held, latency - 1ms) << latency.count() << " ms";
        EXPECT_LE(held, latency + 1ms) << latency.count() << " ms";
    }
}

// The figures of the modelled line on each error model and behind a USB adapter's latency
// timer: byte-exact both ways, with the share of the line each direction took printed. Virtual
// time makes the shares the same on every run and machine, so a floor may be asserted.
struct MeasuredCase {
    const char* name;
    LineCase line;
    std::size_t size;
    double floor;  // percent of the line each way must reach; 0: measured only
    // Whether both copies must succeed. Where a frame may be resent whole until the device's
    // silence bound, a copy may fail: it must then end cleanly, with no file left under its name.
    bool must_complete = true;
};

class ModelledLine : public LineTest, public ::testing::WithParamInterface<MeasuredCase> {
protected:
    void SetUp() override { Start(GetParam().line); }
};

// The copy's file is byte-exact, or, where a failure is allowed, the call failed as a lost
// link does, with nothing under the file's name (a part kept for resuming may stay).
void ExpectCopied(int code, const fs::path& file, const std::string& data, bool must_complete) {
    if (!must_complete && code != LINK_RT_OK) {
        std::printf("  failed with %d\n", code);
        EXPECT_EQ(code, LINK_RT_CONNECTION_FAIL);
        EXPECT_FALSE(fs::exists(file));
        return;
    }
    EXPECT_EQ(code, LINK_RT_OK);
    EXPECT_TRUE(ReadText(file) == data) << "the copy differs";
}

TEST_P(ModelledLine, CarriesBothWaysByteExact) {
    const MeasuredCase& c = GetParam();
    const std::string from_device = RandomText(c.size, 31);
    const std::string to_device = RandomText(c.size, 32);
    WriteText(pdc_root.Path() / "C" / "DATA" / "SCANS.DAT", from_device);
    WriteText(pc.Path() / "PRICES.DAT", to_device);
    const auto bound = std::chrono::milliseconds(20 * proto::LineTiming(Baud()).Time(c.size)) + 60s;

    int opened = LINK_RT_NO_DEVICE;
    for (int attempt = 0; attempt < 3 && opened != LINK_RT_OK; ++attempt) opened = Open();
    ASSERT_EQ(opened, LINK_RT_OK);
    ExpectCopied(Paced(
                     c.size, "upload",
                     [] {
                         return Req_UploadFile(const_cast<char*>("C:\\DATA\\SCANS.DAT"),
                                               const_cast<char*>("C:\\SCANS.DAT"), 1, 0);
                     },
                     bound),
                 pc.Path() / "SCANS.DAT", from_device, c.must_complete);
    EXPECT_GE(share, c.floor) << "upload";
    ExpectCopied(Paced(
                     c.size, "download",
                     [] {
                         return Req_DownloadFile(const_cast<char*>("C:\\PRICES.DAT"),
                                                 const_cast<char*>("D:\\"), 1, 0);
                     },
                     bound),
                 pdc_root.Path() / "D" / "PRICES.DAT", to_device, c.must_complete);
    EXPECT_GE(share, c.floor) << "download";
    const auto host = line->HostReading();
    const auto device = line->DeviceReading();
    std::printf("  flipped bits %llu; framing errors %llu, false starts %llu (host reads), "
                "%llu, %llu (device reads)\n",
                static_cast<unsigned long long>(line->FlippedBits()),
                static_cast<unsigned long long>(host.framing_errors),
                static_cast<unsigned long long>(host.false_starts),
                static_cast<unsigned long long>(device.framing_errors),
                static_cast<unsigned long long>(device.false_starts));
    if (c.line.error_model == linesim::ErrorModel::kUart && c.line.bit_error_rate >= 1e-4) {
        EXPECT_GT(host.false_starts + device.false_starts, 0u) << "the UART model never slipped";
    }
}

constexpr auto kData = linesim::ErrorModel::kDataBits;
constexpr auto kUart = linesim::ErrorModel::kUart;
constexpr std::size_t k256K = 256 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Figures, ModelledLine,
    ::testing::Values(MeasuredCase{"Clean115200", {13}, k256K, 0},
                      MeasuredCase{"Data1e5", {13, 4096, 1e-5, kData}, k256K, 97},
                      MeasuredCase{"Uart1e5", {13, 4096, 1e-5, kUart}, k256K, 97},
                      MeasuredCase{"Data1e4", {13, 4096, 1e-4, kData}, k256K, 95},
                      MeasuredCase{"Uart1e4", {13, 4096, 1e-4, kUart}, k256K, 90},
                      MeasuredCase{"Data1e3", {13, 4096, 1e-3, kData}, 64 * 1024, 77},
                      MeasuredCase{"Uart1e3", {13, 4096, 1e-3, kUart}, 64 * 1024, 60},
                      MeasuredCase{"Clean921600", {16}, k256K, 0},
                      MeasuredCase{"Clean921600Ftdi16ms", {16, 4096, 0, kData, 16ms}, k256K, 97},
                      MeasuredCase{"Clean921600CdcAcm1ms", {16, 4096, 0, kData, 1ms}, k256K, 0},
                      MeasuredCase{"Clean115200Ftdi16ms", {13, 4096, 0, kData, 16ms}, k256K, 0},
                      MeasuredCase{"Uart1e5At921600Ftdi16ms", {16, 4096, 1e-5, kUart, 16ms}, k256K, 0}),
    [](const ::testing::TestParamInfo<MeasuredCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(EveryBaudCode, SerialLine, ::testing::ValuesIn(EveryRateAndBuffer()),
                         Name);

}  // namespace
}  // namespace caddis_test
