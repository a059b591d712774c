/*
 * Holds the fixed template of a test dialog and the routes that count its commands. TestDlg hands
 * the template to CDialog when it is made. On a notification, OnCmdMsg stores the notification and
 * id in m_last and then has kRoutes searched; a matching row runs Count, which takes m_last as its
 * key into routed, so the storing has to come first.
 */
#include "tests/ui/test_dialog.h"

#include "res/resource.h"

namespace {

using C = res::ItemClass;
using K = res::ItemKind;

const std::uint8_t kInit[] = {
    0xBB, 0x0B, 0x03, 0x04, 0x02, 0x00, 0x00, 0x00, 'x', 0x00,  // combo 3003: "x"
    0xBD, 0x0B, 0x01, 0x04, 0x02, 0x00, 0x00, 0x00, 'm', 0x00,  // list 3005: "m"
    0x00, 0x00,
};

// The group flag on kRadioA and again on kRadioOther sets Radio A and Radio B apart from Other.
// Two items share the id -1, so neither can be told from the other by id.
const res::DialogTemplate kTemplate{
    9000,
    "Test",
    0,
    0,
    200,
    160,
    res::kPopup | res::kVisible | res::kCaption | res::kSysMenu | res::kModalFrame | res::kSetFont,
    9,
    0,
    false,
    1,
    "DejaVu Sans",
    {
        {-1, C::Button, K::GroupBox, "Group", 2, 2, 196, 40, 0},
        {kRadioA, C::Button, K::AutoRadio, "Radio &A", 6, 10, 50, 10, res::kGroup},
        {kRadioB, C::Button, K::AutoRadio, "Radio &B", 6, 24, 50, 10, 0},
        {kCombo, C::ComboBox, K::DropDownList, "", 60, 10, 60, 60, res::kTabStop},
        {kRadioOther, C::Button, K::AutoRadio, "Other", 130, 10, 50, 10, res::kGroup},
        {kEdit, C::Edit, K::Edit, "", 6, 46, 100, 12,
         res::kBorder | res::kAutoHScroll | res::kTabStop},
        {kSingleList, C::ListBox, K::ListBox, "", 6, 62, 60, 50,
         res::kNotify | res::kSort | res::kBorder | res::kVScroll | res::kTabStop},
        {kMultiList, C::ListBox, K::ListBox, "", 70, 62, 60, 50,
         res::kNotify | res::kSort | res::kMultipleSel | res::kBorder | res::kVScroll |
             res::kTabStop},
        {kPush, C::Button, K::PushButton, "&Push", 140, 62, 50, 14, res::kTabStop},
        {kDisabledPush, C::Button, K::PushButton, "Off", 140, 80, 50, 14,
         res::kTabStop | res::kDisabled},
        {kUnroutedPush, C::Button, K::PushButton, "Nobody", 140, 98, 50, 14, res::kTabStop},
        {kLabel, C::Static, K::LeftText, "Fish && &Chips", 6, 118, 100, 8, res::kGroup},
        {-1, C::Static, K::BlackFrame, "", 2, 130, 196, 1, 0},
        {IDCANCEL, C::Button, K::DefPushButton, "&Exit", 140, 140, 50, 14, res::kTabStop},
    },
    kInit,
};

}  // namespace

const res::DialogTemplate& TestTemplate() { return kTemplate; }

// kDisabledPush has a row, so a count of zero for it means that no click arrived. kUnroutedPush
// has none, so its count stays zero even when a click does.
const ui::RouteTable<TestDlg> TestDlg::kRoutes = {
    {BN_CLICKED, kPush, &TestDlg::Count},          {BN_CLICKED, kDisabledPush, &TestDlg::Count},
    {BN_CLICKED, kRadioA, &TestDlg::Count},        {BN_CLICKED, kRadioB, &TestDlg::Count},
    {LBN_SELCHANGE, kSingleList, &TestDlg::Count}, {LBN_SELCHANGE, kMultiList, &TestDlg::Count},
};
