/*
 * Works out, before a QApplication exists, whether Qt could open a window, and keeps the reason as
 * text if not. The constructor picks the platform, checks the display variables and, for X, tries
 * a real connection through UnreachableX. A connection that succeeds stays in the object until
 * Release() or the destructor closes it.
 */
#include "ui/qt/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace {

// A variable set to an empty text counts as unset.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The platform Qt tries first: -platform's, else QT_QPA_PLATFORM's first of a ';'-separated
// list; "" for Qt's default.
std::string_view ChosenPlatform(int argc, char** argv) {
    std::string_view platform;
    if (const char* set = std::getenv("QT_QPA_PLATFORM")) platform = set;
    // The last switch wins over earlier ones and over the environment; one with no value after it
    // is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform") platform = argv[i + 1];
    }
    // Cuts off further platforms and the parameters after ':', so "wayland;xcb" gives "wayland".
    return platform.substr(0, platform.find_first_of(";:"));
}

}  // namespace

namespace ui {

DisplayCheck::DisplayCheck(int argc, char** argv) {
    const std::string_view platform = ChosenPlatform(argc, argv);
    // Every platform but xcb and wayland (offscreen, minimal, vnc, eglfs, linuxfb...) brings
    // its own screen.
    const bool wayland = platform.starts_with("wayland");
    const bool x = platform == "xcb" || (platform.empty() && !IsSet("WAYLAND_DISPLAY"));
    // An empty platform goes on to the checks, since Qt's default needs a display too.
    if (!x && !wayland && !platform.empty()) return;
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        missing_ = "no display to show the dialog on: neither DISPLAY nor WAYLAND_DISPLAY is set";
    } else if (x && !IsSet("DISPLAY")) {
        missing_ = "no display to show the dialog on: DISPLAY is not set";
    } else if (x) {
        missing_ = UnreachableX(std::getenv("DISPLAY"), &x_);
    }
}

void DisplayCheck::Release() {
    if (x_) xcb_disconnect(x_);
    // Cleared so that the destructor does not disconnect again after an explicit Release().
    x_ = nullptr;
}

std::string MissingDisplay(int argc, char** argv) { return DisplayCheck(argc, argv).Missing(); }

std::string UnreachableX(const std::string& display, xcb_connection_t** connection) {
    int screen = 0;
    xcb_connection_t* x = xcb_connect(display.c_str(), &screen);
    const int error = xcb_connection_has_error(x);
    // xcb_connect returns an object even when it fails, and that one must be disconnected too; the
    // caller's pointer is then left untouched.
    if (error || !connection)
        xcb_disconnect(x);
    else
        *connection = x;
    const std::string named = "the display " + display + " (DISPLAY) ";
    switch (error) {
        case 0: return {};
        case XCB_CONN_CLOSED_PARSE_ERR: return named + "is not a display name such as :0";
        case XCB_CONN_CLOSED_INVALID_SCREEN: return named + "has no such screen";
        default:
            return named +
                   "cannot be reached: no X server answers there, or it refused the connection";
    }
}

}  // namespace ui
