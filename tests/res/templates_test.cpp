// The dialog templates, the COM list's initialisation data and the string table as the
// program carries them.
#include "res/dialog_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "res/com_port_init.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "ui/dialog_init.h"

namespace {

using res::ItemKind;

// The lookup gives a null pointer for an unknown id, so these two shorthands are only for
// templates that the program must have.
const res::DialogTemplate& Main() { return *res::FindDialogTemplate(IDD_CADDIS_DIALOG); }
const res::DialogTemplate& About() { return *res::FindDialogTemplate(IDD_ABOUTBOX); }

// Finds the first item with the id, so it suits ids that occur once. The id -1 is shared by
// several items, and the tests that concern those walk the whole list instead. The result refers
// into the template and is not a copy.
const res::DialogItem& Item(const res::DialogTemplate& t, int id) {
    const auto found =
        std::find_if(t.items.begin(), t.items.end(), [id](const auto& i) { return i.id == id; });
    EXPECT_NE(found, t.items.end()) << "no item " << id;
    return *found;
}

TEST(MainTemplate, FrameIsCaddis454By395InTheTemplateFont) {
    EXPECT_EQ(Main().caption, "Caddis");
    EXPECT_EQ(Main().cx, 454);
    EXPECT_EQ(Main().cy, 395);
    EXPECT_EQ(Main().point_size, 9);
    EXPECT_EQ(Main().face, "新細明體");
    EXPECT_TRUE(Main().flags & res::kSysMenu);
    EXPECT_TRUE(Main().flags & res::kVisible);
    // An id with no template is answered with null, not with an empty template.
    EXPECT_EQ(res::FindDialogTemplate(4242), nullptr);
}

TEST(MainTemplate, FortyTwoItemsInTemplateOrder) {
    // The position matters as much as the id, since the vectors are compared element by element.
    // The ten items with id -1 hold their places here too, so adding, dropping or moving a plain
    // label or frame fails the test even though no code can look it up by id.
    const std::vector<int> expected = {-1,
                                       IDC_PORT_RS232,
                                       IDC_PORT_USB,
                                       IDC_COM_PORT,
                                       IDC_USB_DEVICE,
                                       IDC_SERIALNO,
                                       IDC_SERIALNO_TEXT,
                                       -1,
                                       IDC_OPEN_PORT,
                                       IDC_CLOSE_PORT,
                                       -1,
                                       -1,
                                       IDC_PDC_DIRS,
                                       -1,
                                       IDC_PDC_FILES,
                                       IDC_REQ_DIR,
                                       IDC_DIR_FOLDER,
                                       IDC_DIR_FILE,
                                       IDC_DOWNLOAD,
                                       IDC_UPLOAD,
                                       IDC_DELETE_FILE,
                                       -1,
                                       IDC_PC_DIRS,
                                       -1,
                                       IDC_PC_FILES,
                                       -1,
                                       IDC_FORMAT_C,
                                       IDC_FORMAT_D,
                                       IDC_DEFRAG,
                                       IDC_DLL_VERSION,
                                       IDC_FIRMWARE,
                                       IDC_SET_DATE,
                                       -1,
                                       IDC_FILE_PATH,
                                       IDC_FILE_EXIST,
                                       IDC_DIR_PATH,
                                       IDC_DIR_EXIST,
                                       -1,
                                       IDCANCEL,
                                       IDC_PDC_INFO,
                                       IDC_CRADLE_VERSION,
                                       IDC_CRADLE_LABEL};
    std::vector<int> ids;
    for (const auto& item : Main().items) ids.push_back(item.id);
    EXPECT_EQ(ids, expected);
}

TEST(MainTemplate, TwentyTwoControlsStartDisabled) {
    // Being a set, this ignores order and would fold all disabled items with id -1 into one
    // element. The expected set has no -1, so a single disabled label or frame is enough to fail.
    // Items left out of the list, such as IDC_OPEN_PORT and the two port radios, must start
    // enabled.
    std::set<int> disabled;
    for (const auto& item : Main().items) {
        if (item.flags & res::kDisabled) disabled.insert(item.id);
    }
    EXPECT_EQ(disabled,
              (std::set<int>{IDC_SERIALNO,  IDC_CLOSE_PORT,  IDC_PDC_DIRS,   IDC_PDC_FILES,
                             IDC_REQ_DIR,   IDC_DIR_FOLDER,  IDC_DIR_FILE,   IDC_DOWNLOAD,
                             IDC_UPLOAD,    IDC_DELETE_FILE, IDC_PC_DIRS,    IDC_PC_FILES,
                             IDC_FORMAT_C,  IDC_FORMAT_D,    IDC_DEFRAG,     IDC_FIRMWARE,
                             IDC_SET_DATE,  IDC_FILE_PATH,   IDC_FILE_EXIST, IDC_DIR_PATH,
                             IDC_DIR_EXIST, IDC_PDC_INFO}));
}

TEST(MainTemplate, ExitIsTheOnlyDefaultButtonAndNothingIsIdOk) {
    for (const auto& item : Main().items) {
        // Comparing the two conditions checks both directions at once: Exit must be a default
        // button, and an item with another id must not be one.
        EXPECT_EQ(item.kind == ItemKind::DefPushButton, item.id == IDCANCEL) << item.id;
        EXPECT_NE(item.id, IDOK);
    }
    EXPECT_EQ(Item(Main(), IDCANCEL).caption, "&Exit");
}

TEST(MainTemplate, RadioGroupIsRs232UsbAndTheComListWithoutTabStops) {
    const auto& rs232 = Item(Main(), IDC_PORT_RS232);
    const auto& usb = Item(Main(), IDC_PORT_USB);
    EXPECT_EQ(rs232.caption, "&RS-232");
    EXPECT_EQ(usb.caption, "&USB");
    // A group runs from an item with the group flag up to the next item that has it. In template
    // order RS-232 carries the flag, USB and the COM list do not, and the USB device item carries
    // it again, so the group is exactly the first three. Moving an item or setting the flag on one
    // in between would split the radio pair.
    EXPECT_TRUE(rs232.flags & res::kGroup);
    EXPECT_FALSE(usb.flags & res::kGroup);
    EXPECT_FALSE(Item(Main(), IDC_COM_PORT).flags & res::kGroup);
    EXPECT_TRUE(Item(Main(), IDC_USB_DEVICE).flags & res::kGroup);  // the next group
    for (const auto& item : {rs232, usb}) {
        EXPECT_EQ(item.kind, ItemKind::AutoRadio);
        EXPECT_FALSE(item.flags & res::kTabStop);
    }
    EXPECT_EQ(Item(Main(), IDC_COM_PORT).kind, ItemKind::DropDownList);
    EXPECT_FALSE(Item(Main(), IDC_COM_PORT).flags & res::kSort);
}

TEST(MainTemplate, ListsAreSortedNotifyingAndOnlyTheFileListsMultipleSelection) {
    struct Case {
        int id;
        bool multiple;
        int x, y, cx, cy;
    };
    // Each row holds the list's id, whether it takes multiple selection, and its place and size.
    // The two PC lists do not share a left edge, 210 for the folders and 208 for the files, so
    // each has its own x here.
    const Case cases[] = {{IDC_PDC_DIRS, false, 18, 168, 102, 79},
                          {IDC_PDC_FILES, true, 18, 265, 102, 83},
                          {IDC_PC_DIRS, false, 210, 168, 102, 79},
                          {IDC_PC_FILES, true, 208, 265, 102, 83}};
    for (const Case& c : cases) {
        const auto& list = Item(Main(), c.id);
        EXPECT_EQ(list.kind, ItemKind::ListBox);
        for (auto flag :
             {res::kNotify, res::kSort, res::kNoIntegralHeight, res::kBorder, res::kVScroll})
            EXPECT_TRUE(list.flags & flag) << c.id << " flag " << flag;
        // The flag test yields an integer mask, so it is turned into a bool before it is compared.
        // That way the folder lists are checked for not having the flag, as well as the file lists
        // for having it.
        EXPECT_EQ((list.flags & res::kMultipleSel) != 0, c.multiple) << c.id;
        // Compared as one vector, so a failure prints all four numbers together.
        EXPECT_EQ(std::vector<int>({list.x, list.y, list.cx, list.cy}),
                  std::vector<int>({c.x, c.y, c.cx, c.cy}));
    }
}

TEST(MainTemplate, GroupBoxesAndRulesAreUnaddressedFrames) {
    // Captions are gathered in template order, so the comparison below fixes the order of the
    // boxes as well as their texts.
    std::vector<std::string> groups;
    int rules = 0;
    for (const auto& item : Main().items) {
        if (item.kind == ItemKind::GroupBox) {
            groups.push_back(item.caption);
            EXPECT_EQ(item.id, -1);
        }
        if (item.kind == ItemKind::BlackFrame) {
            ++rules;
            // A black frame one unit high is drawn as a horizontal line, which is what makes it a
            // rule and not a box.
            EXPECT_EQ(item.cy, 1);
        }
    }
    EXPECT_EQ(groups,
              (std::vector<std::string>{"Port Type:", "File Access", "Commands", "Inquire"}));
    EXPECT_EQ(rules, 2);
}

TEST(ComPortInitData, IsTheNineComItemsIn128Bytes) {
    const auto data = res::ComPortInitData();
    // Nine entries and two closing zero bytes: the texts "COM 1" to "COM 9" are equally long, so
    // each entry takes (128 - 2) / 9 = 14 bytes. The size is asserted first because the next lines
    // index the last two bytes.
    ASSERT_EQ(data.size(), 128u);
    EXPECT_EQ(data[126], 0);
    EXPECT_EQ(data[127], 0);
    // The addresses are compared, not the contents: the template must point at this very data, so
    // what is checked below holds for what the dialog is given.
    EXPECT_EQ(Main().init_data.data(), data.data());
    const ui::ParsedInitData parsed = ui::ParseInitData(data);
    EXPECT_TRUE(parsed.complete);
    // This must stop the test when it fails, as the loop indexes nine entries.
    ASSERT_EQ(parsed.entries.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(parsed.entries[i].control_id, IDC_COM_PORT);
        EXPECT_EQ(parsed.entries[i].message, 0x0403);
        // The index starts at 0 and the ports at 1, so entry 0 is "COM 1" and entry 8 is "COM 9".
        EXPECT_EQ(parsed.entries[i].text, "COM " + std::to_string(i + 1));
    }
}

TEST(AboutTemplate, IconVersionNoticeAndTheChineseOk) {
    EXPECT_EQ(About().caption, "About Caddis");
    EXPECT_EQ(About().cx, 235);
    EXPECT_EQ(About().cy, 55);
    EXPECT_FALSE(About().flags & res::kVisible);  // the modal run shows it
    // Asserted, not merely expected, because items 0 and 2 are reached by position below.
    ASSERT_EQ(About().items.size(), 4u);
    EXPECT_EQ(About().items[0].kind, ItemKind::Icon);
    EXPECT_EQ(About().items[0].icon_id, IDR_MAINFRAME);
    const auto& version = Item(About(), IDC_VERSION_TEXT);
    EXPECT_EQ(version.caption, "Caddis Version 1.0");
    EXPECT_TRUE(version.flags & res::kNoPrefix);
    // One line break in the third item's caption means that the notice is exactly two lines.
    EXPECT_EQ(std::count(About().items[2].caption.begin(), About().items[2].caption.end(), '\n'),
              1);
    const auto& ok = Item(About(), IDOK);
    EXPECT_EQ(ok.caption, "確定");
    EXPECT_EQ(ok.kind, ItemKind::DefPushButton);
}

TEST(StringTable, HoldsOnlyTheAboutItem) {
    EXPECT_EQ(res::FindString(IDS_ABOUTBOX), "&About Caddis...");
    // An absent id gives no value at all, which a caller can tell from a string that is present
    // but empty.
    EXPECT_EQ(res::FindString(57344), std::nullopt);  // no application title
    EXPECT_EQ(res::FindString(0), std::nullopt);
}

}  // namespace
