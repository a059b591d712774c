// Whether the toolkit will find a screen. Without one, or with an X display that cannot be
// reached, Qt's window platforms abort the program in QApplication's constructor (qFatal, which
// cannot be caught); checked first, the program says why on one line instead.
#pragma once

#include <string>

struct xcb_connection_t;

namespace ui {

class DisplayCheck {
public:
    // Looks at the command line and the environment, and asks the X server when X it is.
    DisplayCheck(int argc, char** argv);
    ~DisplayCheck() { Release(); }
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // "" when a window can be opened: the platform chosen (-platform, else QT_QPA_PLATFORM)
    // needs no window system, such as offscreen; or it is Wayland and WAYLAND_DISPLAY or
    // DISPLAY is set; or it is X (xcb, which Qt takes when nothing else is named and
    // WAYLAND_DISPLAY is unset) and the X server at DISPLAY answers. Else the reason, one line
    // without its end.
    const std::string& Missing() const { return missing_; }

    // Closes the connection to the X server the check keeps until Qt has made its own: a
    // server left with no client resets, and turns connections away while it does.
    void Release();

private:
    std::string missing_;
    xcb_connection_t* x_ = nullptr;
};

// DisplayCheck's answer, its connection closed at once.
std::string MissingDisplay(int argc, char** argv);

// Empty when an X server answers at display (":0", "host:1.0") and takes the connection, as
// Qt's X platform will ask it; else why not. connection, when given, receives it open (the
// caller closes it with xcb_disconnect).
std::string UnreachableX(const std::string& display, xcb_connection_t** connection = nullptr);

}  // namespace ui
