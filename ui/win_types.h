// The small vocabulary the dialog code is written in: BOOL, the window handles, the show
// commands, list and menu result codes and flags. Code compares against the names; the values
// are the window system's, so that the Win32 backend hands them to it as they are.
#pragma once

#include <cstdint>

// HWND, HICON and HDC: what a window, an icon and a paint context are to the backend in use.
#if defined(CADDIS_UI_WIN32)
#  include "ui/win32/handles.h"
#else
#  include "ui/qt/handles.h"
#endif

using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;

// List box and combo box error answer.
inline constexpr int LB_ERR = -1;
inline constexpr int CB_ERR = -1;

// Control notifications that the routing table tells apart.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT LBN_SELCHANGE = 1;

// Messages that SendMessage understands.
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;

// System commands; the low four bits are the system's own.
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MOVE = 0xF010;
inline constexpr UINT SC_CLOSE = 0xF060;

// Menu item flags.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// Message box styles and the answer of its one button.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;

// System metrics.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
#if defined(CADDIS_UI_WIN32)
extern "C" int GetSystemMetrics(int index);  // the system's own, as <windows.h> declares it
#else
int GetSystemMetrics(int index);
#endif

struct CPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CPoint&) const = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CRect&) const = default;
};
