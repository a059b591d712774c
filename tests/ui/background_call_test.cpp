// Work off the GUI thread: the GUI thread handles events while the work runs, and what was
// pending when a call starts before its work begins; the window that takes the operator's input
// is put up only once input is due.
#include "ui/background_call.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>

#include "tests/ui_driver/qt_widgets.h"
#include "tests/fakes/worker_steps.h"

namespace {

using ui::BackgroundCall;
using namespace std::chrono_literals;

class Background : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
};

TEST_F(Background, EventsPendingWhenACallStartsAreHandledBeforeItsWork) {
    // As a click on Cancel that came between two calls.
    for (const bool input_now : {false, true}) {
        SCOPED_TRACE(input_now);
        std::atomic<bool> handled{false};
        caddis_test::PostToGuiThread([&handled] { handled = true; });
        int shown = 0;
        const auto input_from = BackgroundCall::Clock::now() + (input_now ? -1h : 1h);
        const int seen = BackgroundCall().Run([&handled] { return handled ? 1 : 0; }, input_from,
                                              [&shown] { ++shown; });
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(shown, input_now ? 1 : 0) << "the window is put up only once input is due";
    }
}

TEST_F(Background, TheGuiThreadHandlesEventsWhileTheWorkRuns) {
    EXPECT_EQ(ui::RunInBackground([] { return caddis_test::RunOnGuiThread([] {}) ? 1 : 0; }), 1);
    BackgroundCall call;
    EXPECT_EQ(call.Run([] { return caddis_test::RunOnGuiThread([] {}) ? 1 : 0; },
                       BackgroundCall::Clock::now() + 1h, [] {}),
              1);
}

}  // namespace
