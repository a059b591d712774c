// Questions about a template's items that every backend asks the same way.
#pragma once

#include <vector>

#include "res/dialog_template.h"

namespace ui {

// The first item with this id; nullptr when there is none.
const res::DialogItem* FindItem(const res::DialogTemplate& dialog_template, int id);

// The radio group that starts at the item first_id: the run of items from it, in template order,
// up to the next item that starts a group; only radio buttons count. Their positions in the
// template's item list, in template order.
std::vector<std::size_t> RadioGroupAt(const res::DialogTemplate& dialog_template, int first_id);

// Items the operator can give the focus to: buttons, radio buttons, edits, lists and combos.
bool TakesFocus(res::ItemKind kind);

}  // namespace ui
