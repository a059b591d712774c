#include "sim/linesim/usb_adapter.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace linesim {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

TEST(UsbAdapter, FullPacketsGoAtOnceAndThePartOfOneWaitsTheLatency) {
    // An arrival, then what reaches the program at a later look, each on the adapter's own
    // clock from t0: 16 ms latency, 62-byte packets.
    struct Step {
        int at_us;
        std::size_t arrive;
        int look_us;
        std::size_t taken;
    };
    const Step steps[] = {
        {0, 130, 0, 124},           // two full packets at once; 6 bytes wait
        {5'000, 10, 15'999, 0},     // joining the waiting packet does not restart its timer
        {16'000, 0, 16'000, 16},    // the first of them has waited 16 ms: all 16 go
        {20'000, 61, 35'999, 0},    // one short of a packet
        {36'000, 1, 36'000, 62},    // the 62nd byte fills it: it goes at once, timer or not
        {40'000, 70, 40'000, 62},   // a packet goes; the 8 left began a packet at 40 ms
        {50'000, 0, 55'999, 0},
        {56'000, 0, 56'000, 8},
    };
    UsbAdapter adapter(milliseconds(16), 62);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at_us);
        adapter.Arrive(t0 + microseconds(s.at_us), s.arrive);
        EXPECT_EQ(adapter.Take(t0 + microseconds(s.look_us)), s.taken);
    }
    EXPECT_EQ(adapter.held(), 0u);
    EXPECT_EQ(adapter.NextDue(), Clock::time_point::max());
}

TEST(UsbAdapter, SaysWhenThePacketNotYetFullIsDue) {
    UsbAdapter adapter(microseconds(1'000), 64);
    EXPECT_EQ(adapter.NextDue(), Clock::time_point::max());
    adapter.Arrive(t0, 3);
    adapter.Arrive(t0 + microseconds(400), 3);
    EXPECT_EQ(adapter.NextDue(), t0 + microseconds(1'000));
    EXPECT_EQ(adapter.held(), 6u);
    EXPECT_EQ(adapter.Take(t0 + microseconds(999)), 0u);
    EXPECT_EQ(adapter.Take(adapter.NextDue()), 6u);
    EXPECT_EQ(adapter.NextDue(), Clock::time_point::max());
}

TEST(UsbAdapter, WithoutLatencyEveryByteGoesOnAsItArrives) {
    UsbAdapter adapter(microseconds(0), 62);
    adapter.Arrive(t0, 5);
    EXPECT_EQ(adapter.NextDue(), Clock::time_point::max());
    EXPECT_EQ(adapter.Take(t0), 5u);
    EXPECT_EQ(adapter.Take(t0 + milliseconds(1)), 0u);
}

}  // namespace
}  // namespace linesim
