// ui::MissingDisplay: what decides whether caddis starts Qt or says on one line that it cannot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display_check.h"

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

TEST(DisplayCheck, AnX11OrWaylandDisplayIsEnough) {
    {
        DisplayEnvironment env(":0", std::nullopt, std::nullopt);
        EXPECT_EQ(Missing(), "");
    }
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

}  // namespace
