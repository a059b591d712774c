// What the window handles are on Win32: the system's own, declared exactly as <windows.h>
// declares them under STRICT, so that this header and <windows.h> may meet in one file.
#pragma once

struct HWND__;
struct HICON__;
struct HDC__;

using HWND = HWND__*;
using HICON = HICON__*;
using HDC = HDC__*;
