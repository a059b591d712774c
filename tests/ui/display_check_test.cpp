// ui::MissingDisplay: what decides whether caddis starts Qt or says on one line that it cannot,
// with no display set, with one where no X server answers, and with an X server of the test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/xvfb_process.h"
#include "ui/qt/display_check.h"

namespace {

// Sets (or unsets, with nullopt) the variables a display is found by, for one test.
class DisplayEnvironment {
public:
    DisplayEnvironment(std::optional<std::string> display, std::optional<std::string> wayland,
                       std::optional<std::string> platform) {
        for (auto& [name, value] :
             {std::pair{"DISPLAY", display}, std::pair{"WAYLAND_DISPLAY", wayland},
              std::pair{"QT_QPA_PLATFORM", platform}}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            Set(name, value);
        }
    }
    ~DisplayEnvironment() {
        for (const auto& [name, value] : saved_) Set(name, value);
    }

private:
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::string Missing(std::vector<const char*> args = {"caddis"}) {
    return ui::MissingDisplay(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

TEST(DisplayCheck, NoDisplayAndNoPlatformIsMissing) {
    DisplayEnvironment env(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_NE(Missing().find("DISPLAY"), std::string::npos);
}

TEST(DisplayCheck, EmptyVariablesCountAsUnset) {
    DisplayEnvironment env("", "", "");
    EXPECT_FALSE(Missing().empty());
}

TEST(DisplayCheck, AWaylandDisplayIsEnough) {
    DisplayEnvironment env(std::nullopt, "wayland-0", std::nullopt);
    EXPECT_EQ(Missing(), "");
}

TEST(DisplayCheck, APlatformWithItsOwnScreenNeedsNoDisplay) {
    {
        DisplayEnvironment env(std::nullopt, std::nullopt, "offscreen");
        EXPECT_EQ(Missing(), "");
    }
    DisplayEnvironment env(std::nullopt, std::nullopt, "xcb");
    EXPECT_FALSE(Missing().empty());
    EXPECT_EQ(Missing({"caddis", "-platform", "offscreen"}), "");
    EXPECT_FALSE(Missing({"caddis", "-platform", "wayland"}).empty());
}

// Qt's X platform would abort in QApplication's constructor: the check finds out first.
TEST(DisplayCheck, AnXDisplayWhereNothingAnswersIsMissing) {
    const std::string display = caddis_test::UnusedDisplay();
    for (const char* platform : {"", "xcb"}) {
        DisplayEnvironment env(display, std::nullopt, platform);
        const std::string missing = Missing();
        EXPECT_NE(missing.find("the display " + display + " (DISPLAY) cannot be reached"),
                  std::string::npos)
            << missing;
        EXPECT_EQ(missing.find('\n'), std::string::npos) << "one line";
    }
    // -platform offscreen asks for no display at all.
    DisplayEnvironment env(display, std::nullopt, std::nullopt);
    EXPECT_EQ(Missing({"caddis", "-platform", "offscreen"}), "");
    EXPECT_NE(ui::UnreachableX("not a display").find("is not a display name"), std::string::npos);
}

TEST(DisplayCheck, AnXServerThatAnswersIsEnoughAndIsHeldUntilQtConnects) {
    caddis_test::XvfbProcess xvfb;
    ASSERT_TRUE(xvfb.Start()) << "Xvfb (package xvfb) did not start";
    DisplayEnvironment env(xvfb.Display(), std::nullopt, std::nullopt);
    std::vector<const char*> args = {"caddis"};
    ui::DisplayCheck check(1, const_cast<char**>(args.data()));
    EXPECT_EQ(check.Missing(), "");
    // The check's connection is still open: the server, which resets when its last client
    // leaves and turns connections away meanwhile, takes every one that comes now, as Qt's.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ui::UnreachableX(xvfb.Display()), "") << i;
    check.Release();

    // With both set and no platform named, Qt may well take Wayland: X is not asked.
    DisplayEnvironment both(caddis_test::UnusedDisplay(), "wayland-0", std::nullopt);
    EXPECT_EQ(Missing(), "");
}

}  // namespace
