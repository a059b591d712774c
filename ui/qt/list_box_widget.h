// The list box control on Qt. It keeps the platform's semantics that Qt's list lacks:
// a selection change is reported only when the user makes it (mouse or keyboard), never for
// changes made by code; a single-selection list cannot be emptied by a click; each item keeps
// its exact bytes.
#pragma once

#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

namespace ui {

class ListBoxWidget : public QListWidget {
public:
    ListBoxWidget(QWidget* parent, bool multiple_selection, bool sorted);

    bool IsMultipleSelection() const { return m_multiple; }
    bool IsSorted() const { return m_sorted; }

    // Inserts text at row (-1 appends); returns the row. Never sorts.
    int InsertText(int row, const std::string& text);
    // Inserts text where the sort order puts it (after equal items); returns the row.
    int AddSorted(const std::string& text);
    std::string TextAt(int row) const;
    std::vector<int> SelectedRows() const;  // top first

    // Called after the user changed the selection.
    std::function<void()> onUserSelectionChange;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    template <class Event, class Base>
    void NotifyingUserInput(Event* event, Base base);

    bool m_multiple;
    bool m_sorted;
};

// The item order of a sorted list: case-insensitive for ASCII letters, then by bytes.
bool ListTextLess(const std::string& a, const std::string& b);

}  // namespace ui
