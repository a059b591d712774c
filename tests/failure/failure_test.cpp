// Result: a value or the Failure that stands for it, and nothing else.
#include "failure/failure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using caddis::Failure;
using caddis::Result;

Result<std::unique_ptr<int>> Made(bool ok) {
    if (!ok) return Failure{2007, "cannot create X.TXT: No space left on device"};
    return std::make_unique<int>(7);
}

Result<> Checked(int value) {
    if (value < 0) return Failure{2005, "a negative value"};
    return {};
}

// Failures travel up unchanged: what the caller reports is what the callee said.
Result<int> Doubled(int value) {
    if (auto checked = Checked(value); !checked) return std::move(checked).Error();
    return 2 * value;
}

TEST(Result, HoldsAValueOrItsFailureNeverBoth) {
    auto made = Made(true);
    ASSERT_TRUE(made.Ok());
    ASSERT_NE(*made, nullptr);
    EXPECT_EQ(**made, 7);
    const std::unique_ptr<int> taken = *std::move(made);  // move-only values move out
    EXPECT_EQ(*taken, 7);

    const auto failed = Made(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Error(), (Failure{2007, "cannot create X.TXT: No space left on device"}));
}

TEST(Result, WithNoValueIsASuccessOrAFailure) {
    EXPECT_TRUE(Checked(1).Ok());
    const auto failed = Checked(-1);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Error().code, 2005);
    EXPECT_EQ(failed.Error().why, "a negative value");
}

TEST(Result, AFailurePassesUpUnchanged) {
    EXPECT_EQ(*Doubled(21), 42);
    const auto failed = Doubled(-1);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Error(), (Failure{2005, "a negative value"}));
}

}  // namespace
