// The progress window's words: byte counts, rate and time left, the file of a batch.
#include <gtest/gtest.h>

#include "app/progress_text.h"

namespace {

TEST(ProgressText, Bytes) {
    const struct Case {
        std::uint64_t done, total;
        const char* text;
    } cases[] = {
        {0, 0, "0 of 0 bytes"},
        {999, 1000, "999 of 1,000 bytes"},
        {1572864, 4194304, "1,572,864 of 4,194,304 bytes"},
        {18446744073709551615u, 18446744073709551615u,
         "18,446,744,073,709,551,615 of 18,446,744,073,709,551,615 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressBytesText(c.done, c.total), c.text);
}

TEST(ProgressText, RateAndTimeLeft) {
    const struct Case {
        std::uint64_t done, total;
        double rate;
        const char* text;
    } cases[] = {
        {0, 4194304, 0, ""},  // not measured yet
        {0, 4194304, -1, ""},
        {1572864, 4194304, 11520, "11.2 KB/s, 3:48 left"},  // 2,621,440 bytes: 227.6 s
        {4194304, 4194304, 11520, "11.2 KB/s, 0:00 left"},
        {0, 1, 2048, "2.0 KB/s, 0:01 left"},  // a part of a second is a second
        {0, 36000000, 10000, "9.8 KB/s, 1:00:00 left"},
        {10, 5, 1024, "1.0 KB/s, 0:00 left"},  // past the total
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProgressRateText(c.done, c.total, c.rate), c.text);
    }
}

TEST(ProgressText, FileOfABatch) {
    EXPECT_EQ(ProgressFileText(0, 1, "A.DAT"), "File 1 of 1: A.DAT");
    EXPECT_EQ(ProgressFileText(99, 100, "F1099.DAT"), "File 100 of 100: F1099.DAT");
}

}  // namespace
