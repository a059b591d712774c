// <windows.h> as the Win32 backend sees it. Include it after the toolkit's own headers: the
// system defines macros named like the toolkit's members (SetWindowText, SendMessage,
// AppendMenu, LoadIcon...) and its constants; with the macros that clash taken away here, every
// translation unit of the backend sees the same member names, and calls the system's functions
// by their W names.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef STRICT
#define STRICT
#endif
#include <windows.h>
#include <commctrl.h>

#undef AppendMenu
#undef CreateDialog
#undef FindFirstFile
#undef FindNextFile
#undef GetWindowText
#undef LoadIcon
#undef SendMessage
#undef SetWindowText
#undef INVALID_HANDLE_VALUE
