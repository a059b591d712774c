// A late PC: the host's program stalls (reads and writes nothing) for 100 ms, 300 ms or a
// second at seeded random moments, about once a second on average, as on a loaded machine, while
// a 2 MiB file goes each way over a clean modelled line. On a clean line a frame sent again that
// had arrived whole is a needless resend, made by acknowledgements that came late or came again,
// or by a timer that took the stall for a loss (the device's timer asks by PROBE instead). Only a
// frame the host's stall cut in the middle is lost. The figures are deterministic in the line's
// virtual time.
#include "tests/linkrt/line_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/random_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace caddis_test {
namespace {

using namespace std::chrono_literals;

struct LateCase {
    const char* name;
    int baud_code;
    std::chrono::milliseconds stall;
};

class LateHost : public LineTest, public ::testing::WithParamInterface<LateCase> {};

// Copies of stream frames, whole or in pieces, in one way of the device's trace ('>' sent, '<'
// received), of a (tag, number) that went before: all of them, and those of a frame that had gone
// whole. A frame the host's stall cut short in the middle never came whole; one sent again that
// had is a needless resend.
struct Again {
    std::size_t copies = 0;
    std::size_t needless = 0;
};

Again Repeats(const std::vector<std::string>& trace, char way) {
    const std::string data = std::string(1, way) + " DATA";
    std::set<std::pair<std::string, std::string>> seen, whole;  // (tag, number)
    Again again;
    for (const auto& line : trace) {
        if (!line.starts_with(data)) continue;
        // "> DATA seq N tag T len L", or DATA_END, DATA_Z, DATA_PART, ...
        const auto seq = line.find(" seq ");
        const auto tag = line.find(" tag ");
        const auto len = line.find(" len ");
        if (seq == std::string::npos || tag == std::string::npos || len == std::string::npos)
            continue;
        const std::pair key{line.substr(tag + 5, len - tag - 5), line.substr(seq + 5, tag - seq - 5)};
        if (seen.contains(key)) ++again.copies;
        if (whole.contains(key)) ++again.needless;
        seen.insert(key);
        if (!line.starts_with(data + "_PART")) whole.insert(key);
    }
    return again;
}

// The PROBEs of the trace, one way.
std::size_t Probes(const std::vector<std::string>& trace, char way) {
    const std::string probe = std::string(1, way) + " PROBE";
    return static_cast<std::size_t>(std::count_if(
        trace.begin(), trace.end(), [&](const std::string& line) { return line.starts_with(probe); }));
}

TEST_P(LateHost, SendsNoFrameAgainThatArrived) {
    VirtualLine::Options options;
    options.host_stall = GetParam().stall;
    options.host_stall_every = 1000ms;
    Start({GetParam().baud_code}, options);
    constexpr std::size_t kSize = 2 * 1024 * 1024;
    const std::string data = RandomText(kSize, 41);
    WriteText(pdc_root.Path() / "C" / "DATA" / "SCANS.DAT", data);
    std::vector<std::string> trace;
    server->SetTrace([&](const std::string& line) { trace.push_back(line); });
    ASSERT_EQ(Open(), LINK_RT_OK);

    const int code = Paced(kSize, "GET with a late host", [] {
        return Req_UploadFile(const_cast<char*>("C:\\DATA\\SCANS.DAT"),
                              const_cast<char*>("C:\\SCANS.DAT"), 1, 0);
    });
    ASSERT_EQ(code, LINK_RT_OK);
    EXPECT_TRUE(ReadText(pc.Path() / "SCANS.DAT") == data) << "the copy differs";
    // Every frame of the device's comes whole: the line is clean and the device never stalls.
    const Again resends = Repeats(trace, '>');
    std::printf("  %llu stalls of %lld ms; the device sent %zu frames again, and %zu PROBEs\n",
                static_cast<unsigned long long>(line->HostStalls()),
                static_cast<long long>(GetParam().stall.count()), resends.copies,
                Probes(trace, '>'));
    EXPECT_EQ(resends.needless, 0u);

    WriteText(pc.Path() / "PRICES.DAT", data);
    const auto stalls = line->HostStalls();
    trace.clear();
    ASSERT_EQ(Paced(kSize, "PUT with a late host", [] {
                  return Req_DownloadFile(const_cast<char*>("C:\\PRICES.DAT"),
                                          const_cast<char*>("D:\\"), 1, 0);
              }),
              LINK_RT_OK);
    EXPECT_TRUE(ReadText(pdc_root.Path() / "D" / "PRICES.DAT") == data) << "the copy differs";
    const Again host_resends = Repeats(trace, '<');
    std::printf("  %llu stalls of %lld ms; the host sent %zu frames again, %zu of them had come "
                "whole, and %zu PROBEs\n",
                static_cast<unsigned long long>(line->HostStalls() - stalls),
                static_cast<long long>(GetParam().stall.count()), host_resends.copies,
                host_resends.needless, Probes(trace, '<'));
    EXPECT_EQ(host_resends.needless, 0u);
    EXPECT_GT(line->HostStalls(), 10u) << "the host hardly stalled";
    EXPECT_EQ(line->FlippedBits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stalls, LateHost,
                         ::testing::Values(LateCase{"Of100msAt115200", 13, 100ms},
                                           LateCase{"Of100msAt921600", 16, 100ms},
                                           LateCase{"Of300msAt115200", 13, 300ms},
                                           LateCase{"Of300msAt921600", 16, 300ms},
                                           LateCase{"Of1sAt115200", 13, 1000ms},
                                           LateCase{"Of1sAt921600", 16, 1000ms}),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace caddis_test
