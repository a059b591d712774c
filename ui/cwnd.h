// Control wrappers: CWnd (any control, reached by id), CListBox, CComboBox and CProgressCtrl. A
// wrapper holds no state of its own; everything lives in the window it is attached to, so two
// wrappers of one control always agree. Texts are 8-bit std::string and come back exactly as they
// went in.
#pragma once

#include <string>
#include <vector>

#include "ui/win_types.h"

class CWnd {
public:
    CWnd() = default;
    explicit CWnd(HWND window) : m_hWnd(window) {}
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd() = default;

    // The window this wrapper stands for; nullptr while unattached.
    HWND GetSafeHwnd() const { return m_hWnd; }
    void Attach(HWND window) { m_hWnd = window; }
    HWND Detach();

    // Returns TRUE when the control was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    // SW_HIDE, SW_SHOW or SW_MINIMIZE. Returns TRUE when the window was visible before.
    BOOL ShowWindow(int command);
    // Visible on screen: its own flag and those of the windows around it.
    BOOL IsWindowVisible() const;

    void SetWindowText(const std::string& text);
    void GetWindowText(std::string& text) const;
    std::string GetWindowText() const;

    int GetDlgCtrlID() const;
    void SetFocus();

protected:
    HWND m_hWnd = nullptr;
};

// A list box. Insertion at an index never sorts; a plain add sorts when the list has the sort
// style. Items keep their exact bytes. Single-selection lists answer the multiple-selection
// operations with LB_ERR, as the platform does.
class CListBox : public CWnd {
public:
    using CWnd::CWnd;

    int GetCount() const;
    // Index of the selected item of a single-selection list, or LB_ERR when none is. For a
    // multiple-selection list: the item with the caret, or LB_ERR.
    int GetCurSel() const;
    // Selects one item of a single-selection list (-1 clears). Returns the index or LB_ERR.
    int SetCurSel(int index);
    // Length of the text, or LB_ERR when index names no item.
    int GetText(int index, std::string& text) const;
    int GetTextLen(int index) const;
    // Index where the text went, or LB_ERR.
    int AddString(const std::string& text);
    // index -1 appends. Returns the index where the text went, or LB_ERR.
    int InsertString(int index, const std::string& text);
    // Number of items left, or LB_ERR.
    int DeleteString(int index);
    void ResetContent();

    // Multiple-selection lists only; LB_ERR for a single-selection list.
    int GetSelCount() const;
    // Writes up to max_items selected positions, top first; returns how many it wrote.
    int GetSelItems(int max_items, int* items) const;
    // Selects or deselects one item, or every item with index -1.
    int SetSel(int index, BOOL select = TRUE);
    // > 0 when the item is selected, 0 when not, LB_ERR when there is no such item.
    int GetSel(int index) const;
};

// A combo box; the tool's is a drop-down list whose items keep the order they are added in.
class CComboBox : public CWnd {
public:
    using CWnd::CWnd;

    int GetCount() const;
    int GetCurSel() const;     // CB_ERR when nothing is selected
    int SetCurSel(int index);  // -1 clears; returns the index or CB_ERR
    int GetLBText(int index, std::string& text) const;
    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);
    void ResetContent();
};

// A progress bar: a position within a range fills it from the left; a busy bar (marquee) runs
// while the position is unknown.
class CProgressCtrl : public CWnd {
public:
    using CWnd::CWnd;

    // Leaves the busy bar.
    void SetRange32(int lower, int upper);
    // Clamped to the range; returns the position before.
    int SetPos(int position);
    int GetPos() const;
    // TRUE runs the busy bar; FALSE stops it (the range and position are set again after).
    BOOL SetMarquee(BOOL on, int interval_ms = 0);
    BOOL IsMarquee() const;
};

// A menu model: the dialog's system-menu stand-in is one.
class CMenu {
public:
    struct Item {
        UINT flags;
        UINT id;
        std::string text;
    };

    BOOL AppendMenu(UINT flags, UINT id = 0, const std::string& text = {});
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    // The command of the item at position, 0 for a separator, -1 past the end.
    UINT GetMenuItemID(int position) const;
    const Item* ItemAt(int position) const;

private:
    std::vector<Item> m_items;
};
