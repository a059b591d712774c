// The main dialog's 42 controls are where its template puts them: each control's rectangle,
// read back from the window, is the template's place and size in dialog units converted by the
// dialog's own base units (MapDialogRect), exactly: as the system makes a dialog's controls,
// the place and the size convert each on their own. A drop-down list's template height is its
// height dropped down, which the system may cut (Wine's list leaves out the closed part); its
// closed height is the system's.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "res/dialog_template.h"
#include "res/resource.h"
#include "tests/windows/main_dialog_window.h"

namespace {

RECT InClient(HWND dialog, RECT screen) {
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&screen), 2);
    return screen;
}

std::string Shown(const RECT& r) {
    char text[64];
    std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

TEST(MainDialog, ControlsAreWhereTheTemplatePutsThem) {
    HWND dialog = wine_test::MainDialogWindow();
    ASSERT_NE(dialog, nullptr);
    const res::DialogTemplate& tmpl = *res::FindDialogTemplate(IDD_CADDIS_DIALOG);
    ASSERT_EQ(tmpl.items.size(), 42u);

    // Children come in creation order, which is template order.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (std::size_t i = 0; i < tmpl.items.size(); ++i, child = GetWindow(child, GW_HWNDNEXT)) {
        const res::DialogItem& item = tmpl.items[i];
        ASSERT_NE(child, nullptr) << "item " << i << " has no window";
        EXPECT_EQ(static_cast<std::int16_t>(GetDlgCtrlID(child)), item.id) << "item " << i;
        RECT units{item.x, item.y, item.cx, item.cy};
        ASSERT_TRUE(MapDialogRect(dialog, &units));
        const RECT expected{units.left, units.top, units.left + units.right,
                            units.top + units.bottom};
        RECT actual{};
        if (item.kind == res::ItemKind::DropDownList) {
            SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&actual));
            actual = InClient(dialog, actual);
            RECT closed{};
            GetWindowRect(child, &closed);
            closed = InClient(dialog, closed);
            EXPECT_LE(actual.bottom, expected.bottom) << "the combo box, dropped down";
            EXPECT_GT(actual.bottom, closed.bottom) << "the combo box, dropped down";
            EXPECT_EQ(Shown(closed), Shown(RECT{actual.left, actual.top, actual.right, closed.bottom}));
            actual.bottom = expected.bottom;
        } else {
            GetWindowRect(child, &actual);
            actual = InClient(dialog, actual);
        }
        EXPECT_EQ(Shown(actual), Shown(expected)) << "item " << i << " \"" << item.caption << "\"";
    }
    EXPECT_EQ(child, nullptr) << "a window the template does not have";
}

// The dialog's size is the template's too, and its font is the one the template names or the
// system's stand-in for it (said in the test's output).
TEST(MainDialog, ClientAreaIsTheTemplateSize) {
    HWND dialog = wine_test::MainDialogWindow();
    ASSERT_NE(dialog, nullptr);
    const res::DialogTemplate& tmpl = *res::FindDialogTemplate(IDD_CADDIS_DIALOG);
    RECT expected{0, 0, tmpl.cx, tmpl.cy};
    ASSERT_TRUE(MapDialogRect(dialog, &expected));
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(Shown(client), Shown(expected));

    HDC dc = GetDC(dialog);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    ReleaseDC(dialog, dc);
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    std::printf("dialog font: %ls, base units %ld x %ld pixels\n", face, units.right, units.bottom);
    EXPECT_GT(units.right, 0);
}

}  // namespace
