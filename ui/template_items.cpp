/*
 * Answers questions about a template's items by scanning its list from the front. Results are
 * pointers into that list or positions in it, so they hold only while the list stays unchanged.
 */
#include "ui/template_items.h"

namespace ui {

const res::DialogItem* FindItem(const res::DialogTemplate& dialog_template, int id) {
    for (const res::DialogItem& item : dialog_template.items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

std::vector<std::size_t> RadioGroupAt(const res::DialogTemplate& dialog_template, int first_id) {
    std::vector<std::size_t> radios;
    bool started = false;
    for (std::size_t i = 0; i < dialog_template.items.size(); ++i) {
        const res::DialogItem& item = dialog_template.items[i];
        if (!started) {
            // The starting item's own group flag is not tested, so it cannot end the run it opens.
            // An unknown id never starts one, and the result is empty.
            started = item.id == first_id;
        } else if (item.flags & res::kGroup) {
            break;
        }
        if (started && item.kind == res::ItemKind::AutoRadio) radios.push_back(i);
    }
    return radios;
}

bool TakesFocus(res::ItemKind kind) {
    switch (kind) {
        case res::ItemKind::PushButton:
        case res::ItemKind::DefPushButton:
        case res::ItemKind::AutoRadio:
        case res::ItemKind::Edit:
        case res::ItemKind::ListBox:
        case res::ItemKind::DropDownList: return true;
        default: return false;
    }
}

}  // namespace ui
