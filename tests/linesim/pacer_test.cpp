#include "sim/linesim/pacer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace linesim {
namespace {

using std::chrono::nanoseconds;

const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

// Bytes through by `at` when they follow one another from t0: floor(at * baud / 10 bits / 1 s).
std::uint64_t Expected(nanoseconds at, std::uint32_t baud) {
    return static_cast<std::uint64_t>(at.count()) * baud / 10'000'000'000ULL;
}

TEST(Pacer, BytesComeThroughAtTenBitTimesEach) {
    struct Case {
        std::int64_t at_ns;
        std::size_t through;
    };
    // 9600 baud: a byte takes 1,041,666.67 ns.
    const Case cases[] = {{0, 0},         {1'041'666, 0}, {1'041'667, 1},
                          {2'083'333, 1}, {2'083'334, 2}, {10'416'667, 10}};
    Pacer pacer(9600);
    pacer.Queue(t0, 100);
    std::size_t total = 0;
    for (const Case& c : cases) {
        total += pacer.Take(t0 + nanoseconds(c.at_ns));
        EXPECT_EQ(total, c.through) << "at " << c.at_ns << " ns";
    }
    EXPECT_EQ(pacer.NextDue(), t0 + nanoseconds(11'458'334));
    EXPECT_EQ(pacer.in_flight(), 90u);
}

TEST(Pacer, RateIsExactHoweverLateTheCallerLooks) {
    Pacer pacer(115200);
    pacer.Queue(t0, 20000);
    std::size_t total = 0;
    // Irregular, late looks at the clock: the count still follows the schedule, with no drift.
    for (std::int64_t at = 0; at < 1'500'000'000; at += 3'333'337 + (at % 7'919'191)) {
        total += pacer.Take(t0 + nanoseconds(at));
        ASSERT_EQ(total, Expected(nanoseconds(at), 115200)) << "at " << at << " ns";
    }
    // One second of 115200 baud carries 11,520 bytes, the last one exactly at the second.
    Pacer second(115200);
    second.Queue(t0, 20000);
    EXPECT_EQ(second.Take(t0 + nanoseconds(999'999'999)), 11519u);
    EXPECT_EQ(second.Take(t0 + std::chrono::seconds(1)), 1u);
}

TEST(Pacer, BytesQueuedWhileBusyFollowTheBytesInFlight) {
    Pacer pacer(10'000);  // 1 ms a byte
    pacer.Queue(t0, 10);
    EXPECT_EQ(pacer.Take(t0 + std::chrono::milliseconds(2)), 2u);
    pacer.Queue(t0 + std::chrono::milliseconds(2), 5);
    EXPECT_EQ(pacer.Take(t0 + std::chrono::microseconds(14'999)), 12u);
    EXPECT_EQ(pacer.Take(t0 + std::chrono::milliseconds(15)), 1u);
    EXPECT_EQ(pacer.NextDue(), Clock::time_point::max());
}

TEST(Pacer, AQuietLineStartsAFreshScheduleWhenBytesArrive) {
    Pacer pacer(10'000);
    pacer.Queue(t0, 1);
    EXPECT_EQ(pacer.Take(t0 + std::chrono::milliseconds(5)), 1u);
    // A second later the line has long been idle: the next byte needs its own full byte time.
    const Clock::time_point later = t0 + std::chrono::seconds(1);
    pacer.Queue(later, 2);
    EXPECT_EQ(pacer.NextDue(), later + std::chrono::milliseconds(1));
    EXPECT_EQ(pacer.Take(later + std::chrono::microseconds(999)), 0u);
    EXPECT_EQ(pacer.Take(later + std::chrono::milliseconds(2)), 2u);
}

TEST(Pacer, UnpacedLinePassesEverythingAtOnce) {
    Pacer pacer(0);
    pacer.Queue(t0, 65536);
    EXPECT_EQ(pacer.Take(t0), 65536u);
    EXPECT_EQ(pacer.NextDue(), Clock::time_point::max());
}

}  // namespace
}  // namespace linesim
