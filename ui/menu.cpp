// The menu model: the same on every backend, which only shows it.
#include "ui/cwnd.h"

BOOL CMenu::AppendMenu(UINT flags, UINT id, const std::string& text) {
    if (flags & MF_SEPARATOR) {
        m_items.push_back({flags, 0, {}});
    } else {
        m_items.push_back({flags, id, text});
    }
    return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
    const Item* item = ItemAt(position);
    return item ? item->id : static_cast<UINT>(-1);
}

const CMenu::Item* CMenu::ItemAt(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return nullptr;
    return &m_items[static_cast<std::size_t>(position)];
}
