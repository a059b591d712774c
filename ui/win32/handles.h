// The native handles of the Win32 backend: the system's own types, declared as <windows.h>
// declares them with STRICT, so that the toolkit's headers and the system's may meet in one
// translation unit.
#pragma once

struct HWND__;
using HWND = HWND__*;  // a window: the dialog or one of its controls
struct HICON__;
// An icon loaded from the program's resources, shared for the life of the program.
using HICON = HICON__*;
struct HDC__;
using HDC = HDC__*;  // a device context: valid only while the window paints
