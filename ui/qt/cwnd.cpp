// The control wrappers on Qt widgets.
#include "ui/cwnd.h"

#include <algorithm>

#include <QComboBox>
#include <QProgressBar>
#include <QWidget>

#include "ui/qt/control_text.h"
#include "ui/qt/list_box_widget.h"

namespace {

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// ---- CWnd

HWND CWnd::Detach() {
    // Only the wrapper lets go; the widget lives on. The other methods here use m_hWnd unchecked,
    // so a window must be attached again before they are called.
    HWND window = m_hWnd;
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::EnableWindow(BOOL enable) {
    // TRUE means the window was disabled before the call. isEnabled() also counts disabled
    // parents, so a control in a disabled dialog gives TRUE as well.
    const BOOL was_disabled = !m_hWnd->isEnabled();
    m_hWnd->setEnabled(enable != FALSE);
    return was_disabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd->isEnabled() ? TRUE : FALSE; }

BOOL CWnd::ShowWindow(int command) {
    // isHidden() looks at the widget's own state, so a child of a hidden dialog can count as
    // visible here while IsWindowVisible, which needs the parents shown too, says FALSE.
    const BOOL was_visible = !m_hWnd->isHidden();
    if (command == SW_MINIMIZE) {
        m_hWnd->showMinimized();
    } else {
        m_hWnd->setVisible(command != SW_HIDE);
    }
    return was_visible;
}

BOOL CWnd::IsWindowVisible() const { return m_hWnd->isVisible() ? TRUE : FALSE; }

void CWnd::SetWindowText(const std::string& text) { ui::SetControlText(m_hWnd, text); }

void CWnd::GetWindowText(std::string& text) const { text = ui::ControlText(m_hWnd); }

std::string CWnd::GetWindowText() const { return ui::ControlText(m_hWnd); }

int CWnd::GetDlgCtrlID() const {
    // The dialog build stores the template id in this property; a widget without it reports 0.
    const QVariant id = m_hWnd->property("caddisId");
    return id.isValid() ? id.toInt() : 0;
}

void CWnd::SetFocus() { m_hWnd->setFocus(Qt::OtherFocusReason); }

// ---- CListBox

namespace {

// Gives null for another kind of widget, and the callers don't check, so a CListBox may only be
// bound to a ListBoxWidget.
ui::ListBoxWidget* AsList(QWidget* widget) { return dynamic_cast<ui::ListBoxWidget*>(widget); }

}  // namespace

int CListBox::GetCount() const { return AsList(m_hWnd)->count(); }

int CListBox::GetCurSel() const {
    auto* list = AsList(m_hWnd);
    // With multiple selection there is no single selected row, so the current row is returned
    // whether it is selected or not.
    if (list->IsMultipleSelection()) {
        return list->currentRow() >= 0 ? list->currentRow() : LB_ERR;
    }
    const auto rows = list->SelectedRows();
    return rows.empty() ? LB_ERR : rows.front();
}

int CListBox::SetCurSel(int index) {
    auto* list = AsList(m_hWnd);
    if (list->IsMultipleSelection()) return LB_ERR;
    // An index outside the list, such as -1, clears the selection and still returns LB_ERR, so
    // that result does not mean that nothing changed.
    if (index < 0 || index >= list->count()) {
        list->clearSelection();
        return LB_ERR;
    }
    list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    return index;
}

// Returns the length in bytes, not characters. On LB_ERR text keeps its old content.
int CListBox::GetText(int index, std::string& text) const {
    auto* list = AsList(m_hWnd);
    if (index < 0 || index >= list->count()) return LB_ERR;
    text = list->TextAt(index);
    return static_cast<int>(text.size());
}

int CListBox::GetTextLen(int index) const {
    std::string text;
    return GetText(index, text);
}

int CListBox::AddString(const std::string& text) {
    auto* list = AsList(m_hWnd);
    return list->IsSorted() ? list->AddSorted(text) : list->InsertText(-1, text);
}

int CListBox::InsertString(int index, const std::string& text) {
    auto* list = AsList(m_hWnd);
    // An index equal to the count is allowed: with three rows, 3 passes and 4 fails.
    if (index > list->count()) return LB_ERR;
    return list->InsertText(index, text);
}

int CListBox::DeleteString(int index) {
    auto* list = AsList(m_hWnd);
    if (index < 0 || index >= list->count()) return LB_ERR;
    // takeItem gives up ownership, so the item must be deleted here. The rows below move up by
    // one, so a caller deleting several rows should start with the highest index.
    delete list->takeItem(index);
    return list->count();
}

void CListBox::ResetContent() { AsList(m_hWnd)->clear(); }

int CListBox::GetSelCount() const {
    auto* list = AsList(m_hWnd);
    if (!list->IsMultipleSelection()) return LB_ERR;
    return static_cast<int>(list->SelectedRows().size());
}

// items needs room for max_items numbers. The result is the count written, not the count selected:
// five selected rows with max_items 3 give 3.
int CListBox::GetSelItems(int max_items, int* items) const {
    auto* list = AsList(m_hWnd);
    if (!list->IsMultipleSelection()) return LB_ERR;
    int written = 0;
    for (int row : list->SelectedRows()) {
        if (written >= max_items) break;
        items[written++] = row;
    }
    return written;
}

int CListBox::SetSel(int index, BOOL select) {
    auto* list = AsList(m_hWnd);
    // An index of -1 stands for all rows and so must pass this check; lower values are refused.
    if (!list->IsMultipleSelection() || index >= list->count() || index < -1) return LB_ERR;
    const auto command = select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
    if (index == -1) {
        if (select)
            list->selectAll();
        else
            list->clearSelection();
        return 0;
    }
    // Select and Deselect touch this row alone and leave the rest of the selection as it was.
    list->selectionModel()->select(list->model()->index(index, 0), command);
    return 0;
}

int CListBox::GetSel(int index) const {
    auto* list = AsList(m_hWnd);
    if (index < 0 || index >= list->count()) return LB_ERR;
    return list->item(index)->isSelected() ? 1 : 0;
}

// ---- CComboBox

namespace {

QComboBox* AsCombo(QWidget* widget) { return static_cast<QComboBox*>(widget); }

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int CComboBox::GetCount() const { return AsCombo(m_hWnd)->count(); }

int CComboBox::GetCurSel() const {
    const int index = AsCombo(m_hWnd)->currentIndex();
    return index >= 0 ? index : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    auto* combo = AsCombo(m_hWnd);
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    combo->setCurrentIndex(index);
    return index;
}

int CComboBox::GetLBText(int index, std::string& text) const {
    auto* combo = AsCombo(m_hWnd);
    if (index < 0 || index >= combo->count()) return CB_ERR;
    // Reads the bytes InsertString stored with the item rather than the shown text, so a text that
    // is not valid UTF-8 comes back unchanged.
    const QByteArray bytes = combo->itemData(index, Qt::UserRole).toByteArray();
    text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return static_cast<int>(text.size());
}

int CComboBox::AddString(const std::string& text) { return InsertString(-1, text); }

int CComboBox::InsertString(int index, const std::string& text) {
    auto* combo = AsCombo(m_hWnd);
    if (index > combo->count()) return CB_ERR;
    if (index < 0) index = combo->count();
    // QComboBox makes the first item added to an empty list current by itself. Blocking signals
    // keeps listeners from seeing that change and its undoing below.
    const QSignalBlocker quiet(combo);
    // Taken before the insert, which can shift it: with row 2 current, an insert at 1 makes it 3
    // and an insert at 3 leaves it at 2.
    const int current = combo->currentIndex();
    combo->insertItem(index, FromBytes(text), Bytes(text));
    // Adding an item never selects it, not even the first one.
    combo->setCurrentIndex(current < 0 ? -1 : (current >= index ? current + 1 : current));
    return index;
}

void CComboBox::ResetContent() { AsCombo(m_hWnd)->clear(); }

// ---- CProgressCtrl

namespace {

QProgressBar* AsBar(QWidget* widget) { return qobject_cast<QProgressBar*>(widget); }

}  // namespace

void CProgressCtrl::SetRange32(int lower, int upper) { AsBar(m_hWnd)->setRange(lower, upper); }

int CProgressCtrl::SetPos(int position) {
    QProgressBar* bar = AsBar(m_hWnd);
    const int before = bar->value();
    // QProgressBar ignores a value outside its range, so it is clamped first: with 0 to 100, a
    // position of 130 fills the bar.
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    return before;
}

int CProgressCtrl::GetPos() const { return AsBar(m_hWnd)->value(); }

// Qt runs a bar whose range is empty as a busy indicator.
BOOL CProgressCtrl::SetMarquee(BOOL on, int) {
    if (on) AsBar(m_hWnd)->setRange(0, 0);
    return TRUE;
}

// The mode is not stored anywhere but read from the range, so SetRange32(0, 0) also counts as
// marquee and any other range ends it.
BOOL CProgressCtrl::IsMarquee() const {
    const QProgressBar* bar = AsBar(m_hWnd);
    return bar->minimum() == 0 && bar->maximum() == 0 ? TRUE : FALSE;
}
