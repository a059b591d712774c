// What the window handles are on Qt: a window is a QWidget, an icon a QIcon loaded once and
// shared for the life of the program, a paint context the QPainter of one paint event.
#pragma once

class QIcon;
class QPainter;
class QWidget;

using HWND = QWidget*;
// Icons are shared and live as long as the program; nobody releases one.
using HICON = const QIcon*;
// Valid only while the window paints.
using HDC = QPainter*;
