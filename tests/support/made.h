// The value of a call that a test needs to succeed: a failure becomes a test failure that
// says why, and the value an empty one, so that the test's own checks stop it. Succeeded
// checks a call with no value the same way.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "failure/failure.h"

namespace caddis_test {

template <class T>
T Made(caddis::Result<T> result) {
    if (!result) {
        ADD_FAILURE() << "failed: " << result.Error().why;
        return T{};
    }
    return std::move(*result);
}

inline ::testing::AssertionResult Succeeded(const caddis::Result<>& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed: " << result.Error().why;
}

}  // namespace caddis_test
