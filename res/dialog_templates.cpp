// The dialog templates of the tool: the main dialog (42 items), the About box and the window
// that shows a long device call's progress.
#include "res/dialog_template.h"

#include "res/com_port_init.h"
#include "res/resource.h"

namespace res {
namespace {

using C = ItemClass;
using K = ItemKind;

// Shared by the two directory lists, which show one selection at a time. They start disabled, so
// code has to enable them before the user can pick anything. With kNoIntegralHeight the boxes stay
// exactly 79 units high in the template, instead of shrinking to whole rows.
constexpr std::uint32_t kListStyle =
    kNotify | kSort | kNoIntegralHeight | kBorder | kVScroll | kDisabled | kTabStop;
// For the two file lists, where several files can be marked at once. Built on kListStyle, so a
// flag changed there reaches all four lists of the main dialog.
constexpr std::uint32_t kMultiListStyle = kListStyle | kMultipleSel;
// The state of a push button that waits for code to enable it. In the main dialog TX_OpenPort, Dll
// Version and Exit carry plain kTabStop instead, which makes them the only push buttons usable as
// soon as the dialog is up.
constexpr std::uint32_t kButtonOff = kDisabled | kTabStop;

// Item order is creation order, tab order and stacking order.
const DialogTemplate kMainDialog{
    IDD_CADDIS_DIALOG,
    "Caddis",
    0,
    0,
    454,
    395,
    kPopup | kVisible | kCaption | kSysMenu | kModalFrame | kSetFont | kAppWindow | kExtended,
    9,
    0,
    false,
    1,
    "新細明體",
    {
        {-1, C::Button, K::GroupBox, "Port Type:", 7, 7, 154, 125, 0},
        {IDC_PORT_RS232, C::Button, K::AutoRadio, "&RS-232", 17, 19, 43, 13, kGroup},
        {IDC_PORT_USB, C::Button, K::AutoRadio, "&USB", 17, 37, 40, 13, 0},
        {IDC_COM_PORT, C::ComboBox, K::DropDownList, "", 65, 19, 83, 125, kVScroll | kTabStop},
        {IDC_USB_DEVICE, C::Static, K::LeftText, "", 65, 37, 83, 12, kGroup | kStaticEdge},
        {IDC_SERIALNO, C::Button, K::PushButton, "Serial Num.", 17, 72, 44, 14, kButtonOff},
        {IDC_SERIALNO_TEXT, C::Static, K::LeftText, "", 65, 72, 83, 12, kGroup | kStaticEdge},
        {-1, C::Static, K::BlackFrame, "", 15, 96, 137, 1, 0},
        {IDC_OPEN_PORT, C::Button, K::PushButton, "TX_OpenPort", 17, 104, 56, 19, kTabStop},
        {IDC_CLOSE_PORT, C::Button, K::PushButton, "TX_ClosePort", 92, 104, 56, 19, kButtonOff},
        {-1, C::Button, K::GroupBox, "File Access", 7, 136, 323, 224, 0},
        {-1, C::Static, K::LeftText, "Directory List of PDC Side:", 18, 155, 86, 8, kGroup},
        {IDC_PDC_DIRS, C::ListBox, K::ListBox, "", 18, 168, 102, 79, kListStyle},
        {-1, C::Static, K::LeftText, "File List of Directory", 18, 253, 66, 8, kGroup},
        {IDC_PDC_FILES, C::ListBox, K::ListBox, "", 18, 265, 102, 83, kMultiListStyle},
        {IDC_REQ_DIR, C::Button, K::PushButton, "Req_Dir", 124, 168, 82, 14, kButtonOff},
        {IDC_DIR_FOLDER, C::Button, K::PushButton, "Dir Folder", 124, 186, 82, 14, kButtonOff},
        {IDC_DIR_FILE, C::Button, K::PushButton, "Dir File", 124, 204, 82, 14, kButtonOff},
        {IDC_DOWNLOAD, C::Button, K::PushButton, "Req_DownloadFile (<<)", 124, 265, 82, 14,
         kButtonOff},
        {IDC_UPLOAD, C::Button, K::PushButton, "Req_UploadFile (>>)", 124, 283, 82, 14, kButtonOff},
        {IDC_DELETE_FILE, C::Button, K::PushButton, "Req_DeleteFile", 124, 301, 82, 14, kButtonOff},
        {-1, C::Static, K::LeftText, "Directory List of Computer Side:", 210, 155, 103, 8, kGroup},
        {IDC_PC_DIRS, C::ListBox, K::ListBox, "", 210, 168, 102, 79, kListStyle},
        {-1, C::Static, K::LeftText, "File List of Directory", 210, 253, 66, 8, kGroup},
        {IDC_PC_FILES, C::ListBox, K::ListBox, "", 208, 265, 102, 83, kMultiListStyle},
        {-1, C::Button, K::GroupBox, "Commands", 339, 136, 108, 224, 0},
        {IDC_FORMAT_C, C::Button, K::PushButton, "Format Disk C of PDC", 349, 153, 87, 14,
         kButtonOff},
        {IDC_FORMAT_D, C::Button, K::PushButton, "Format Disk D of PDC", 349, 177, 87, 14,
         kButtonOff},
        {IDC_DEFRAG, C::Button, K::PushButton, "Req_DefragDisk", 349, 201, 87, 14, kButtonOff},
        {IDC_DLL_VERSION, C::Button, K::PushButton, "&Dll Version", 349, 225, 87, 14, kTabStop},
        {IDC_FIRMWARE, C::Button, K::PushButton, "Req_FirmWare", 349, 249, 87, 14, kButtonOff},
        {IDC_SET_DATE, C::Button, K::PushButton, "Req_SetDate", 349, 273, 87, 14, kButtonOff},
        {-1, C::Button, K::GroupBox, "Inquire", 168, 7, 279, 125, 0},
        {IDC_FILE_PATH, C::Edit, K::Edit, "", 177, 23, 164, 14,
         kAutoHScroll | kBorder | kDisabled | kTabStop},
        {IDC_FILE_EXIST, C::Button, K::PushButton, "Req_FileExist", 349, 23, 87, 14, kButtonOff},
        {IDC_DIR_PATH, C::Edit, K::Edit, "", 177, 43, 164, 14,
         kAutoHScroll | kBorder | kDisabled | kTabStop},
        {IDC_DIR_EXIST, C::Button, K::PushButton, "Req_DirectoryExist", 349, 43, 87, 14,
         kButtonOff},
        {-1, C::Static, K::BlackFrame, "", 7, 367, 440, 1, 0},
        {IDCANCEL, C::Button, K::DefPushButton, "&Exit", 202, 377, 50, 14, kTabStop},
        {IDC_PDC_INFO, C::Button, K::PushButton, "Req_PDC_Info", 349, 296, 87, 14, kButtonOff},
        {IDC_CRADLE_VERSION, C::Static, K::LeftText, "", 91, 53, 57, 12, kGroup | kStaticEdge},
        {IDC_CRADLE_LABEL, C::Static, K::LeftText, "Cradle F/W Version:", 17, 53, 65, 8, kGroup},
    },
    ComPortInitData(),
};

const DialogTemplate kAboutBox{
    IDD_ABOUTBOX,
    "About Caddis",
    0,
    0,
    235,
    55,
    kPopup | kCaption | kSysMenu | kModalFrame | kSetFont,
    9,
    0,
    false,
    1,
    "新細明體",
    {
        {-1, C::Static, K::Icon, "", 11, 17, 21, 21, 0, IDR_MAINFRAME},
        {IDC_VERSION_TEXT, C::Static, K::LeftText, "Caddis Version 1.0", 40, 10, 119, 8,
         kNoPrefix | kGroup},
        {-1, C::Static, K::LeftText, "Copyright (C) 2026\nThe Caddis developers", 40, 25, 105, 23,
         kGroup},
        {IDOK, C::Button, K::DefPushButton, "確定", 178, 7, 50, 14, kGroup | kTabStop},
    },
    {},
};

// Over the main dialog while a batch, a format or a firmware upgrade runs: what it does, how
// far it is, and the Cancel button (Esc and the close box cancel too). The code fills the texts.
const DialogTemplate kProgressWindow{
    IDD_PROGRESS,
    "Caddis",
    0,
    0,
    220,
    80,
    kPopup | kCaption | kSysMenu | kModalFrame | kSetFont,
    9,
    0,
    false,
    1,
    "新細明體",
    {
        {IDC_PROGRESS_STEP, C::Static, K::LeftText, "", 7, 7, 206, 10, kNoPrefix | kGroup},
        {IDC_PROGRESS_BAR, C::Progress, K::ProgressBar, "", 7, 20, 206, 10, kBorder},
        {IDC_PROGRESS_BYTES, C::Static, K::LeftText, "", 7, 36, 206, 8, kNoPrefix | kGroup},
        {IDC_PROGRESS_RATE, C::Static, K::LeftText, "", 7, 47, 206, 8, kNoPrefix | kGroup},
        {IDCANCEL, C::Button, K::PushButton, "Cancel", 163, 60, 50, 14, kGroup | kTabStop},
    },
    {},
};

}  // namespace

// The only way to the templates from outside, as they sit in an unnamed namespace. The result
// points at an object with static storage: the caller does not own it, and repeated calls with one
// id give the same address. The templates hold strings and vectors filled at start-up, so an
// initialiser of a static object in another source file must not count on them being built yet.
const DialogTemplate* FindDialogTemplate(int id) {
    switch (id) {
        // The only template with init_data; the other two leave the span empty. Many of its items
        // share the id -1, so a search by that id cannot single one out.
        case IDD_CADDIS_DIALOG: return &kMainDialog;
        case IDD_ABOUTBOX: return &kAboutBox;
        // Its Cancel button has the id IDCANCEL, as has Exit in the main dialog. Item ids are
        // therefore unique only within one template, and a lookup must stay inside its own dialog.
        case IDD_PROGRESS: return &kProgressWindow;
        // A new template needs a case above, or its id ends here and the caller gets null.
        default: return nullptr;
    }
}

}  // namespace res
