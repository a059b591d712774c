// The meter of a file that continued a part and then had to start over (the part could not be
// trusted): what it counted goes, and the file counts once in the call's total.
#include "linkrt/progress_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace linkrt {
namespace {

class MeterTest : public ::testing::Test {
protected:
    std::vector<Progress> told;
    ProgressFn Recorder() {
        return [this](const Progress& p) {
            told.push_back(p);
            return true;
        };
    }
};

TEST_F(MeterTest, AReceivedFileThatStartsOverCountsOnceFromNothing) {
    ProgressMeter meter(Recorder(), 1, 0);
    ASSERT_TRUE(meter.StartFile(0, "C:\\F.DAT", std::nullopt, 0));
    meter.Continues(4000);
    meter.Announced(6000);  // the rest
    ASSERT_TRUE(meter.Update(6000, 100, true));
    EXPECT_EQ(told.back().file_bytes_done, 10000u);
    EXPECT_EQ(told.back().bytes_total, 10000u);

    ASSERT_TRUE(meter.StartOver(200));
    EXPECT_EQ(told.back().file_bytes_done, 0u);
    EXPECT_EQ(told.back().bytes_done, 0u);
    EXPECT_EQ(told.back().bytes_total, 0u);

    ASSERT_TRUE(meter.StartFile(0, "C:\\F.DAT", std::nullopt, 300));
    meter.Announced(10000);  // the whole file
    ASSERT_TRUE(meter.FinishFile(400));
    EXPECT_EQ(told.back().bytes_done, 10000u);
    EXPECT_EQ(told.back().bytes_total, 10000u) << "counted once";
}

TEST_F(MeterTest, ASentFileThatStartsOverKeepsItsSizeAndCountsFromNothing) {
    ProgressMeter meter(Recorder(), 1, 10000);
    ASSERT_TRUE(meter.StartFile(0, "F.DAT", 10000, 0));
    meter.Continues(4000);
    ASSERT_TRUE(meter.Update(6000, 100, true));
    EXPECT_EQ(told.back().file_bytes_done, 10000u);
    ASSERT_TRUE(meter.StartOver(200));
    EXPECT_EQ(told.back().file_bytes_done, 0u);
    ASSERT_TRUE(meter.Update(5000, 300, true));
    EXPECT_EQ(told.back().file_bytes_done, 5000u) << "the held bytes count no more";
    EXPECT_EQ(told.back().bytes_total, 10000u);
}

TEST_F(MeterTest, AStopAskedWhileStartingOverStops) {
    ProgressMeter meter([](const Progress&) { return false; }, 1, 0);
    EXPECT_FALSE(meter.StartOver(0));
}

}  // namespace
}  // namespace linkrt
