/*
 * Turns a dialog description into the run of 16-bit words that the system's dialog loader reads.
 * DialogTemplateBytes writes a header, a font block if the template asks for one, and then a
 * record for each item, with the style helpers translating res flags into system bits. Everything
 * goes through one Writer, which only appends. The format has no field names or offsets, so the
 * order of the calls is the layout: a field added, dropped or moved shifts all that follows it.
 */
#include "ui/win32/dialog_template_bytes.h"

#include <string>

#include "res/dialog_template.h"
#include "ui/win32/text.h"
#include "ui/win32/win32_api.h"

namespace ui::win32 {
namespace {

using res::ItemClass;
using res::ItemKind;

class Writer {
public:
    void Word(std::uint16_t value) { m_words.push_back(value); }
    void Dword(std::uint32_t value) {
        // Low word first, as a little-endian DWORD lies in memory: 0x50010000 becomes 0x0000,
        // 0x5001.
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    // Negative coordinates keep their two's complement form: -1 is written as 0xFFFF.
    void Short(int value) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
    // A zero-terminated UTF-16 text.
    void Text(const std::string& utf8) {
        for (wchar_t c : Widen(utf8)) Word(static_cast<std::uint16_t>(c));
        // An empty text is thus a single zero word.
        Word(0);
    }
    // A resource ordinal: 0xFFFF and its number.
    void Ordinal(int value) {
        Word(0xFFFF);
        Word(static_cast<std::uint16_t>(value));
    }
    void AlignToDword() {
        // An odd count of words ends two bytes past a DWORD boundary, so one zero word pads it: 13
        // words become 14. The count runs from the buffer's start, which must itself be aligned
        // for this to hold.
        if (m_words.size() % 2) Word(0);
    }
    // Moves the buffer out, so this is the Writer's last call.
    std::vector<std::uint16_t> Take() { return std::move(m_words); }

private:
    std::vector<std::uint16_t> m_words;
};

// The predefined classes' ordinals; the progress bar is a common control, named.
void WriteClass(Writer& out, ItemClass cls) {
    // A class without a case would write nothing, and the loader would take the caption for the
    // class.
    switch (cls) {
        case ItemClass::Button: return out.Ordinal(0x0080);
        case ItemClass::Edit: return out.Ordinal(0x0081);
        case ItemClass::Static: return out.Ordinal(0x0082);
        case ItemClass::ListBox: return out.Ordinal(0x0083);
        case ItemClass::ComboBox: return out.Ordinal(0x0085);
        // The loader tells a name from an ordinal by the first word, which is 0xFFFF only for an
        // ordinal.
        case ItemClass::Progress: return out.Text("msctls_progress32");
    }
}

// Gives the style bits whose meaning depends on the control's class; ItemStyle adds the window
// styles common to all classes. Flags count only for the kinds that test them here: kSort on an
// edit field changes nothing.
std::uint32_t KindStyle(const res::DialogItem& item) {
    const std::uint32_t flags = item.flags;
    switch (item.kind) {
        case ItemKind::GroupBox: return BS_GROUPBOX;
        case ItemKind::PushButton: return BS_PUSHBUTTON;
        case ItemKind::DefPushButton: return BS_DEFPUSHBUTTON;
        case ItemKind::AutoRadio: return BS_AUTORADIOBUTTON;
        // SS_NOPREFIX shows an ampersand as it is, instead of underlining the letter after it.
        case ItemKind::LeftText: return SS_LEFT | ((flags & res::kNoPrefix) ? SS_NOPREFIX : 0);
        case ItemKind::Icon: return SS_ICON;
        case ItemKind::BlackFrame: return SS_BLACKFRAME;
        case ItemKind::Edit:
            return ES_LEFT | ((flags & res::kAutoHScroll) ? ES_AUTOHSCROLL : 0);
        case ItemKind::ListBox:
            return ((flags & res::kNotify) ? LBS_NOTIFY : 0) | ((flags & res::kSort) ? LBS_SORT : 0) |
                   ((flags & res::kMultipleSel) ? LBS_MULTIPLESEL : 0) |
                   ((flags & res::kNoIntegralHeight) ? LBS_NOINTEGRALHEIGHT : 0);
        case ItemKind::DropDownList: return CBS_DROPDOWNLIST;
        case ItemKind::ProgressBar: return 0;
    }
    return 0;
}

std::uint32_t DialogStyle(std::uint32_t flags) {
    std::uint32_t style = 0;
    if (flags & res::kPopup) style |= WS_POPUP;
    if (flags & res::kVisible) style |= WS_VISIBLE;
    if (flags & res::kCaption) style |= WS_CAPTION;
    if (flags & res::kSysMenu) style |= WS_SYSMENU;
    if (flags & res::kModalFrame) style |= DS_MODALFRAME;
    // Must follow the same flag as the font block in DialogTemplateBytes, since this bit tells the
    // loader that the block is there.
    if (flags & res::kSetFont) style |= DS_SETFONT;
    return style;
}

}  // namespace

std::uint32_t ItemStyle(const res::DialogItem& item) {
    const std::uint32_t flags = item.flags;
    // Every item starts as a visible child. A DefPushButton with kTabStop, for example, comes to
    // 0x50010001.
    std::uint32_t style = WS_CHILD | WS_VISIBLE | KindStyle(item);
    if (flags & res::kDisabled) style |= WS_DISABLED;
    if (flags & res::kGroup) style |= WS_GROUP;
    if (flags & res::kTabStop) style |= WS_TABSTOP;
    if (flags & res::kBorder) style |= WS_BORDER;
    if (flags & res::kVScroll) style |= WS_VSCROLL;
    return style;
}

std::uint32_t ItemExStyle(const res::DialogItem& item) {
    return (item.flags & res::kStaticEdge) ? WS_EX_STATICEDGE : 0;
}

std::vector<std::uint16_t> DialogTemplateBytes(const res::DialogTemplate& tmpl) {
    Writer out;
    out.Word(1);       // dlgVer
    out.Word(0xFFFF);  // signature: the extended format
    out.Dword(0);      // helpID
    out.Dword((tmpl.flags & res::kAppWindow) ? WS_EX_APPWINDOW : 0);
    out.Dword(DialogStyle(tmpl.flags));
    // The loader reads exactly this many records, so the loop below must write one for each item
    // and skip none.
    out.Word(static_cast<std::uint16_t>(tmpl.items.size()));
    out.Short(tmpl.x);
    out.Short(tmpl.y);
    out.Short(tmpl.cx);
    out.Short(tmpl.cy);
    out.Word(0);  // no menu
    out.Word(0);  // the system's dialog class
    out.Text(tmpl.caption);
    // Without DS_SETFONT the loader expects the items right here and would read font fields as the
    // first of them.
    if (tmpl.flags & res::kSetFont) {
        out.Word(static_cast<std::uint16_t>(tmpl.point_size));
        out.Word(static_cast<std::uint16_t>(tmpl.weight));
        // Two byte fields share this word, italic in the low byte and the character set in the
        // high one: italic with set 1 gives 0x0101.
        out.Word(static_cast<std::uint16_t>((tmpl.italic ? 1 : 0) | (tmpl.charset << 8)));
        out.Text(tmpl.face);
    }
    for (const res::DialogItem& item : tmpl.items) {
        // Each record must start on a DWORD boundary, and the texts before it can end on either
        // word.
        out.AlignToDword();
        out.Dword(0);  // helpID
        // In the extended format the extended style comes before the style, the reverse of the
        // plain DLGITEMTEMPLATE.
        out.Dword(ItemExStyle(item));
        out.Dword(ItemStyle(item));
        out.Short(item.x);
        out.Short(item.y);
        out.Short(item.cx);
        out.Short(item.cy);
        out.Dword(static_cast<std::uint32_t>(item.id));  // -1 stays 0xFFFF in the low word
        WriteClass(out, item.cls);
        // For an icon the title field holds a resource number in place of a text, so its caption
        // is not written.
        if (item.kind == ItemKind::Icon) {
            out.Ordinal(item.icon_id);  // the icon resource of the program
        } else {
            out.Text(item.caption);
        }
        out.Word(0);  // no creation data
    }
    return out.Take();
}

}  // namespace ui::win32
