// The caddis program as it starts, run as a child: --help and --version answer on standard
// output without any display; without a display, or with one where no X server answers, one
// line on standard error and exit 1 (never Qt's abort); with an X server of its own it starts,
// shows the dialog and ends when asked for its picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "res/caddis_version.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb_process.h"
#include "tests/support/build_paths.h"

namespace caddis_test {
namespace {

// The environment of a session with this display (nothing for none) and no platform chosen.
ChildOptions WithDisplay(std::optional<std::string> display) {
    ChildOptions options;
    options.environment = {{"DISPLAY", std::move(display)},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"QT_QPA_PLATFORM", std::nullopt}};
    return options;
}

ChildResult Caddis(std::vector<std::string> args, const ChildOptions& options) {
    args.insert(args.begin(), caddis_test::BuildPath("CADDIS_PATH"));
    Child caddis(args, options);
    return caddis.Wait(std::chrono::seconds(30));
}

TEST(Startup, HelpAndVersionNeedNoDisplay) {
    for (const auto& display : {std::optional<std::string>(), std::optional(UnusedDisplay())}) {
        SCOPED_TRACE(display.value_or("no display"));
        for (const char* version : {"--version", "-v"}) {
            const ChildResult r = Caddis({version}, WithDisplay(display));
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(r.out, std::string("caddis ") + kCaddisFileVersion + "\n");
            EXPECT_EQ(r.err, "");
        }
        for (const char* help : {"--help", "-h"}) {
            const ChildResult r = Caddis({help}, WithDisplay(display));
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_TRUE(r.out.starts_with("Usage: ")) << r.out;
            EXPECT_NE(r.out.find("--screenshot <FILE>"), std::string::npos) << r.out;
            EXPECT_TRUE(r.out.ends_with("\n"));
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(Startup, NoDisplayOrOneThatCannotBeReachedIsOneLineAndExit1) {
    const std::string unused = UnusedDisplay();
    const struct {
        std::optional<std::string> display;
        std::string says;
    } cases[] = {
        {std::nullopt,
         "caddis: no display to show the dialog on: neither DISPLAY nor "
         "WAYLAND_DISPLAY is set\n"},
        {unused, "caddis: the display " + unused +
                     " (DISPLAY) cannot be reached: no X server answers there, or it refused the "
                     "connection\n"},
    };
    for (const auto& c : cases) {
        const ChildResult r = Caddis({}, WithDisplay(c.display));
        EXPECT_EQ(r.exit, 1) << "not Qt's abort: " << r.err;
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(r.out, "");
    }
}

TEST(Startup, AnXServerThatAnswersGetsTheDialog) {
    XvfbProcess xvfb;
    ASSERT_TRUE(xvfb.Start()) << "Xvfb (package xvfb) did not start";
    TempRoot temp;
    ChildOptions options = WithDisplay(xvfb.Display());
    options.environment.push_back({"CADDIS_DRIVE_C", temp.Path().string()});
    options.environment.push_back({"XDG_RUNTIME_DIR", temp.Path().string()});
    const auto picture = temp.Path() / "caddis.png";
    const ChildResult r = Caddis({"--screenshot", picture.string()}, options);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

}  // namespace
}  // namespace caddis_test
