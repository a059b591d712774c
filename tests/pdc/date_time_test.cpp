// The device clock's date-times: the years it holds, dates that name no moment, and the round
// trip through the host clock in zones on both sides of UTC.
#include "pdc/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace pdc {
namespace {

// Runs the test in a time zone given as a POSIX TZ text, restoring the old one afterwards.
class InZone {
public:
    explicit InZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~InZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

class DateTimeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DateTimeTest, TheClocksYearsRoundTripAndNothingOutsideThem) {
    InZone zone(GetParam());
    const proto::DateTime held[] = {
        {1900, 1, 1, 0, 0, 0},      {1969, 12, 31, 16, 0, 1}, {1969, 12, 31, 23, 59, 59},
        {1970, 1, 1, 0, 0, 0},      {2000, 2, 29, 12, 30, 0}, {2038, 1, 19, 3, 14, 8},
        {2099, 12, 31, 23, 59, 59},
    };
    for (const auto& t : held) {
        const auto when = FromDateTime(t);
        ASSERT_TRUE(when) << t.year << "-" << int(t.month) << "-" << int(t.day);
        EXPECT_EQ(ToDateTime(*when), t) << t.year;
    }
    const proto::DateTime refused[] = {
        {1899, 12, 31, 23, 59, 59}, {2100, 1, 1, 0, 0, 0},    {2262, 4, 12, 0, 0, 0},
        {2263, 1, 1, 0, 0, 0},      {65535, 12, 31, 0, 0, 0}, {0, 1, 1, 0, 0, 0},
        {1999, 2, 31, 0, 0, 0},     {2001, 2, 29, 0, 0, 0},   {2000, 13, 1, 0, 0, 0},
        {2000, 1, 1, 24, 0, 0},     {2000, 1, 0, 0, 0, 0},    {2000, 1, 1, 0, 60, 0},
    };
    for (const auto& t : refused)
        EXPECT_FALSE(FromDateTime(t)) << t.year << "-" << int(t.month) << "-" << int(t.day);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DateTimeTest, ::testing::Values("UTC0", "XST8", "XST-10"), [](const auto& info) {
        return std::string(info.index == 0 ? "Utc" : info.index == 1 ? "WestOfUtc" : "EastOfUtc");
    });

}  // namespace
}  // namespace pdc
