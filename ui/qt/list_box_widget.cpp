/*
 * Builds a list box on Qt's list widget but keeps the sort order, the item bytes and the change
 * reports under its own control. Each item carries its raw bytes beside the text shown, and
 * AddSorted compares those bytes to find its row. Mouse and key events pass through
 * NotifyingUserInput, which compares the selection before and after Qt's handling.
 */
#include "ui/qt/list_box_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cctype>

namespace ui {
namespace {

// The original bytes are kept apart from the shown text because decoding malformed UTF-8 replaces
// bytes and cannot be undone.
constexpr int kBytesRole = Qt::UserRole;

// Bytes from 0x80 up stay as they are, so the parts of a multibyte UTF-8 character are not folded
// one by one.
int FoldCase(unsigned char c) { return c < 0x80 ? std::tolower(c) : c; }

}  // namespace

// Compares with case folded in both directions; the raw bytes decide only when neither text is
// less. "Ab" and "ab" tie when folded, then 'A' (65) before 'a' (97) puts "Ab" first.
bool ListTextLess(const std::string& a, const std::string& b) {
    const bool folded_less =
        std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return FoldCase(static_cast<unsigned char>(x)) <
                   FoldCase(static_cast<unsigned char>(y));
        });
    if (folded_less) return true;
    const bool folded_greater =
        std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
            return FoldCase(static_cast<unsigned char>(x)) <
                   FoldCase(static_cast<unsigned char>(y));
        });
    return !folded_greater && a < b;
}

ListBoxWidget::ListBoxWidget(QWidget* parent, bool multiple_selection, bool sorted)
    : QListWidget(parent), m_multiple(multiple_selection), m_sorted(sorted) {
    setSelectionMode(multiple_selection ? MultiSelection : SingleSelection);
    setSortingEnabled(false);  // the order is ours: an insertion at a row stays there
    setUniformItemSizes(true);
}

int ListBoxWidget::InsertText(int row, const std::string& text) {
    // Any row outside the list appends, so the row returned can differ from the one asked for.
    if (row < 0 || row > count()) row = count();
    auto* item =
        new QListWidgetItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    item->setData(kBytesRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    insertItem(row, item);
    return row;
}

int ListBoxWidget::AddSorted(const std::string& text) {
    // The first row whose text sorts after the new one (a binary search: folder lists are long).
    int low = 0;
    int high = count();
    // Rows before low do not sort after the text, and rows from high on do; this needs a list
    // already in order. Adding "b" to a, b, b, c tries row 2 (low becomes 3), then row 3 (high
    // becomes 3), and inserts at 3, behind its equals.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (ListTextLess(text, TextAt(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return InsertText(low, text);
}

std::string ListBoxWidget::TextAt(int row) const {
    // A row outside the list has no item and gives an empty text.
    const QListWidgetItem* it = item(row);
    if (!it) return {};
    const QByteArray bytes = it->data(kBytesRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::vector<int> ListBoxWidget::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // Qt gives the selected indexes in no particular order; sorting them also lets
    // NotifyingUserInput compare two results directly.
    std::sort(rows.begin(), rows.end());
    return rows;
}

template <class Event, class Base>
void ListBoxWidget::NotifyingUserInput(Event* event, Base base) {
    const std::vector<int> before = SelectedRows();
    // base calls QListWidget's own handler by its qualified name, so the override is not entered
    // again.
    base(event);
    if (SelectedRows() != before && onUserSelectionChange) onUserSelectionChange();
}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
    NotifyingUserInput(event, [this](QMouseEvent* e) { QListWidget::mousePressEvent(e); });
}

void ListBoxWidget::mouseMoveEvent(QMouseEvent* event) {
    NotifyingUserInput(event, [this](QMouseEvent* e) { QListWidget::mouseMoveEvent(e); });
}

void ListBoxWidget::mouseReleaseEvent(QMouseEvent* event) {
    NotifyingUserInput(event, [this](QMouseEvent* e) { QListWidget::mouseReleaseEvent(e); });
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
    NotifyingUserInput(event, [this](QKeyEvent* e) { QListWidget::keyPressEvent(e); });
}

QItemSelectionModel::SelectionFlags ListBoxWidget::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    if (m_multiple) return QListWidget::selectionCommand(index, event);
    // A single-selection list always holds the clicked item; a click on no item (or a
    // modifier) changes nothing.
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    const auto flags = QListWidget::selectionCommand(index, event);
    if (flags == QItemSelectionModel::NoUpdate) return flags;
    // Replaces whatever else Qt chose, such as the deselection by a Ctrl+click on the selected
    // item, so one row stays selected.
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

}  // namespace ui
