// A res/ template as the system's extended in-memory dialog template (DLGTEMPLATEEX and its
// DLGITEMTEMPLATEEX items): the same items, ids, classes, styles, places and sizes in dialog
// units, font and caption, for DialogBoxIndirectParamW and CreateDialogIndirectParamW.
#pragma once

#include <cstdint>
#include <vector>

namespace res {
struct DialogTemplate;
struct DialogItem;
}

namespace ui::win32 {

// The template's words; the buffer's start is aligned as the system wants it (DWORD).
std::vector<std::uint16_t> DialogTemplateBytes(const res::DialogTemplate& tmpl);

// The system's window styles of an item, and its extended styles.
std::uint32_t ItemStyle(const res::DialogItem& item);
std::uint32_t ItemExStyle(const res::DialogItem& item);

}  // namespace ui::win32
