#include "display_check.h"

#include <cstdlib>
#include <string_view>

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// xcb and wayland need a window system; every other platform (offscreen, minimal, vnc, eglfs,
// linuxfb...) brings its own screen. Only the first of a ';'-separated list is tried first.
bool NeedsWindowSystem(std::string_view platform) {
    platform = platform.substr(0, platform.find_first_of(";:"));
    return platform.empty() || platform == "xcb" || platform.starts_with("wayland");
}

}  // namespace

namespace ui {

std::string MissingDisplay(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform") {
            if (!NeedsWindowSystem(argv[i + 1])) return {};
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && !NeedsWindowSystem(platform)) return {};
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return {};
    return "no display to show the dialog on: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

}  // namespace ui
