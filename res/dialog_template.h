// Dialog templates as data: the dialog's frame and its items in template order, with places
// and sizes in dialog units of the template's font. ui/ builds windows from these; nothing
// here knows about widgets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace res {

// The window class of an item.
enum class ItemClass { Button, Edit, Static, ListBox, ComboBox, Progress };

// What an item is within its class.
enum class ItemKind {
    GroupBox,       // button: a frame with a caption; it owns no items
    PushButton,     // button
    DefPushButton,  // button: the dialog's default push button
    AutoRadio,      // button: checks itself when clicked
    LeftText,       // static: left-aligned, word-wrapped text
    Icon,           // static: the icon named by the item's icon id
    BlackFrame,     // static: a black rectangle; one unit high it is a horizontal rule
    Edit,           // single-line edit field
    ListBox,
    DropDownList,  // combo box whose text can only be one of its items
    ProgressBar,   // progress: a bar that fills from left to right, or runs as a busy bar
};

// Style flags an item may carry besides its kind.
enum ItemFlag : std::uint32_t {
    kDisabled = 1u << 0,          // disabled at creation
    kGroup = 1u << 1,             // starts a group (radio groups end at the next one)
    kTabStop = 1u << 2,           // Tab stops on it
    kStaticEdge = 1u << 3,        // sunken edge
    kNoPrefix = 1u << 4,          // "&" is a plain character, not a mnemonic mark
    kNotify = 1u << 5,            // list box: reports selection changes
    kSort = 1u << 6,              // list box: a plain add keeps the items sorted
    kMultipleSel = 1u << 7,       // list box: each click toggles one item
    kNoIntegralHeight = 1u << 8,  // list box: keeps the template's exact height
    kBorder = 1u << 9,
    kVScroll = 1u << 10,
    kAutoHScroll = 1u << 11,  // edit: scrolls sideways as the text grows
};

struct DialogItem {
    int id;  // -1 for labels, frames and rules that no code addresses
    ItemClass cls;
    ItemKind kind;
    std::string caption;  // UTF-8; for an icon static, empty (see icon_id)
    int x, y, cx, cy;     // dialog units
    std::uint32_t flags;
    int icon_id = 0;  // icon statics only
};

// Frame styles of the dialog itself.
enum DialogFlag : std::uint32_t {
    kPopup = 1u << 0,
    kVisible = 1u << 1,
    kCaption = 1u << 2,
    kSysMenu = 1u << 3,
    kModalFrame = 1u << 4,
    kSetFont = 1u << 5,
    kAppWindow = 1u << 6,  // gets a taskbar button of its own
    kExtended = 1u << 7,   // the extended template format
};

struct DialogTemplate {
    int id;
    std::string caption;  // UTF-8
    int x, y, cx, cy;     // dialog units
    std::uint32_t flags;
    int point_size;
    int weight;
    bool italic;
    int charset;
    std::string face;  // UTF-8
    std::vector<DialogItem> items;
    std::span<const std::uint8_t> init_data;  // empty when the template has none
};

// The templates of this program by id; nullptr for an id that names none.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace res
