// Whether the toolkit will find a screen. Without one Qt's window platforms abort the program
// in QApplication's constructor; checked first, the program can say why on one line instead.
#pragma once

#include <string>

namespace ui {

// Empty when a window can be opened: DISPLAY or WAYLAND_DISPLAY is set, or the platform chosen
// (QT_QPA_PLATFORM or -platform) needs no window system, such as offscreen. Else the reason.
std::string MissingDisplay(int argc, char** argv);

}  // namespace ui
