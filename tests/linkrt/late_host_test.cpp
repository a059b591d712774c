// A late PC: the host's program stalls (reads and writes nothing) for 100 ms at seeded random
// moments, about once a second, as on a loaded machine, while a 2 MiB file goes each way over a
// clean modelled line. Every frame arrives whole on a clean line, so any frame sent again is a
// needless resend, made by acknowledgements that came late or came again, or by a timer that
// took the stall for a loss. The figures are deterministic in the line's virtual time.
#include "tests/linkrt/line_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/random_text.h"

#include <gtest/gtest.h>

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
};

class LateHost : public LineTest, public ::testing::WithParamInterface<LateCase> {};

// The stream frames of the device's trace that went again, one way ('>' sent, '<' received):
// those of a (tag, number) that went before.
std::size_t Resends(const std::vector<std::string>& trace, char way) {
    std::set<std::pair<std::string, std::string>> sent;  // (tag, number)
    std::size_t again = 0;
    for (const auto& line : trace) {
        if (!line.starts_with(std::string(1, way) + " DATA")) continue;
        // "> DATA seq N tag T len L"
        const auto seq = line.find(" seq ");
        const auto tag = line.find(" tag ");
        const auto len = line.find(" len ");
        if (seq == std::string::npos || tag == std::string::npos || len == std::string::npos)
            continue;
        const auto number = line.substr(seq + 5, tag - seq - 5);
        const auto stream = line.substr(tag + 5, len - tag - 5);
        if (!sent.emplace(stream, number).second) ++again;
    }
    return again;
}

TEST_P(LateHost, SendsNoFrameAgainThatArrived) {
    VirtualLine::Options options;
    options.host_stall = 100ms;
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
    const std::size_t resends = Resends(trace, '>');
    std::printf("  %llu stalls of 100 ms; the device sent %zu frames again\n",
                static_cast<unsigned long long>(line->HostStalls()), resends);
    EXPECT_EQ(resends, 0u);

    WriteText(pc.Path() / "PRICES.DAT", data);
    const auto stalls = line->HostStalls();
    trace.clear();
    ASSERT_EQ(Paced(kSize, "PUT with a late host", [] {
                  return Req_DownloadFile(const_cast<char*>("C:\\PRICES.DAT"),
                                          const_cast<char*>("D:\\"), 1, 0);
              }),
              LINK_RT_OK);
    EXPECT_TRUE(ReadText(pdc_root.Path() / "D" / "PRICES.DAT") == data) << "the copy differs";
    const std::size_t host_resends = Resends(trace, '<');
    std::printf("  %llu stalls of 100 ms; the host sent %zu frames again\n",
                static_cast<unsigned long long>(line->HostStalls() - stalls), host_resends);
    EXPECT_EQ(host_resends, 0u);
    EXPECT_GT(line->HostStalls(), 10u) << "the host hardly stalled";
    EXPECT_EQ(line->FlippedBits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stalls, LateHost,
                         ::testing::Values(LateCase{"At115200", 13}, LateCase{"At921600", 16}),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace caddis_test
