// caddis --screenshot FILE: once the main dialog shows, its picture is saved to FILE and the
// dialog is closed as Esc would close it. For the documentation's pictures and for checking an
// installed program on a machine without a screen (QT_QPA_PLATFORM=offscreen).
#pragma once

#include <QString>

namespace ui {

// Arranges the picture; call before the dialog runs. *written becomes true once FILE is saved.
void ScreenshotWhenShown(const QString& file, bool* written);

}  // namespace ui
