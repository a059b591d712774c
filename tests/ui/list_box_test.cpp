// List boxes keep the platform's semantics: insertion at an index never sorts, a plain add
// sorts, single-selection lists refuse the multiple-selection operations, and only the user's
// own selection changes are reported.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include <algorithm>

#include "tests/ui_driver/qt_widgets.h"
#include "tests/fakes/message_recorder.h"
#include "tests/ui/test_dialog.h"
#include "ui/qt/list_box_widget.h"
#include "ui/win_app.h"

namespace {

// Drives the dialog's two list boxes, the single-selection m_single and the multiple-selection
// m_multi, by direct calls and by simulated clicks and keys. Contents and selection are read back
// through the list's own calls, while dlg.Routed counts the selection changes reported to the
// dialog. SetUp has to create the dialog before it touches m_single, because the members are bound
// during creation. It then empties that list, which the template's initialisation data has filled.
class ListBox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    void SetUp() override {
        ASSERT_TRUE(dlg.Create());
        dlg.m_single.ResetContent();
    }
    // Reads the items from top to bottom, so comparing the result checks the order as well as the
    // texts.
    static std::vector<std::string> Items(const CListBox& list) {
        std::vector<std::string> items;
        for (int i = 0; i < list.GetCount(); ++i) {
            std::string text;
            list.GetText(i, text);
            items.push_back(text);
        }
        return items;
    }

    CWinApp app{"caddis"};
    TestDlg dlg;
};

TEST_F(ListBox, InsertionAtAnIndexNeverSorts) {
    // Each text goes in at the top and pushes the earlier ones down, so b, a, c end up as c, a, b.
    for (const char* text : {"b", "a", "c"}) EXPECT_EQ(dlg.m_single.InsertString(0, text), 0);
    EXPECT_EQ(Items(dlg.m_single), (std::vector<std::string>{"c", "a", "b"}));
    // -1 appends: the list holds three items, so the new one gets index 3, although "0" would sort
    // before the letters.
    EXPECT_EQ(dlg.m_single.InsertString(-1, "0"), 3);
    // With four items in the list, index 9 is out of range and the insertion is refused.
    EXPECT_EQ(dlg.m_single.InsertString(9, "late"), LB_ERR);
}

TEST_F(ListBox, PlainAddSortsWithoutRegardToCase) {
    // "DATA" is added after "data" and still ends up above it, so texts that differ only in case
    // do not simply keep the order they were added in.
    for (const char* text : {"README.TXT", "data", "Backup", "DATA", "apple"})
        dlg.m_single.AddString(text);
    EXPECT_EQ(Items(dlg.m_single),
              (std::vector<std::string>{"apple", "Backup", "DATA", "data", "README.TXT"}));
}

TEST_F(ListBox, ManyAddsKeepTheSortOrder) {
    std::vector<std::string> added;
    unsigned seed = 7;
    for (int i = 0; i < 300; ++i) {
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same texts on
        // each run.
        seed = seed * 1103515245u + 12345u;
        // One letter from a to d repeated one to three times, with the first perhaps made a
        // capital: at most 4*3*2 = 24 different texts, so 300 adds bring many duplicates and many
        // pairs that differ only in case.
        std::string text(1 + seed % 3, static_cast<char>('a' + (seed >> 8) % 4));
        if ((seed >> 4) & 1) text[0] = static_cast<char>(text[0] - 'a' + 'A');
        dlg.m_single.AddString(text);
        added.push_back(text);
    }
    // The expected order comes from ui::ListTextLess itself, so this checks where new items are
    // placed and not the order that function defines.
    std::stable_sort(added.begin(), added.end(), ui::ListTextLess);
    EXPECT_EQ(Items(dlg.m_single), added);
}

TEST_F(ListBox, ItemsKeepTheirExactBytes) {
    const std::string latin1 = "CAF\xC9.TXT";  // not valid UTF-8
    dlg.m_single.AddString(latin1);
    std::string text;
    // The answer is the length in bytes, 8 here. Positions past the last item or below 0 give
    // LB_ERR.
    EXPECT_EQ(dlg.m_single.GetText(0, text), static_cast<int>(latin1.size()));
    EXPECT_EQ(text, latin1);
    EXPECT_EQ(dlg.m_single.GetText(1, text), LB_ERR);
    EXPECT_EQ(dlg.m_single.GetText(-1, text), LB_ERR);
}

TEST_F(ListBox, SingleSelectionAnswersMultipleSelectionCallsWithAnError) {
    dlg.m_single.AddString("a");
    dlg.m_single.AddString("b");
    EXPECT_EQ(dlg.m_single.GetCurSel(), LB_ERR);
    EXPECT_EQ(dlg.m_single.SetCurSel(1), 1);
    EXPECT_EQ(dlg.m_single.GetCurSel(), 1);
    EXPECT_EQ(dlg.m_single.GetSelCount(), LB_ERR);
    int items[2];
    EXPECT_EQ(dlg.m_single.GetSelItems(2, items), LB_ERR);
    EXPECT_EQ(dlg.m_single.SetSel(0), LB_ERR);
    // -1 clears the selection and returns LB_ERR even though it does so; the result alone
    // therefore does not show a failure.
    EXPECT_EQ(dlg.m_single.SetCurSel(-1), LB_ERR);
    EXPECT_EQ(dlg.m_single.GetCurSel(), LB_ERR);
}

TEST_F(ListBox, MultipleSelectionCountsAndListsTheSelectedPositionsTopFirst) {
    for (const char* text : {"a", "b", "c", "d"}) dlg.m_multi.AddString(text);
    EXPECT_EQ(dlg.m_multi.GetSelCount(), 0);
    // Selected in the order 3, 1 but listed as 1, 3: GetSelItems goes by position, not by when an
    // item was selected.
    dlg.m_multi.SetSel(3);
    dlg.m_multi.SetSel(1);
    EXPECT_EQ(dlg.m_multi.GetSelCount(), 2);
    int items[4] = {-1, -1, -1, -1};
    EXPECT_EQ(dlg.m_multi.GetSelItems(4, items), 2);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[1], 3);
    // Two items are selected, but there is room for one, and the result is the number stored.
    EXPECT_EQ(dlg.m_multi.GetSelItems(1, items), 1);  // never more than asked for
    dlg.m_multi.SetSel(3, FALSE);
    EXPECT_GT(dlg.m_multi.GetSel(1), 0);
    EXPECT_EQ(dlg.m_multi.GetSel(3), 0);
    // Index -1 addresses all items at once, taking the count from one to four.
    dlg.m_multi.SetSel(-1, TRUE);
    EXPECT_EQ(dlg.m_multi.GetSelCount(), 4);
}

TEST_F(ListBox, ChangesMadeByCodeAreNotReported) {
    dlg.m_single.AddString("a");
    dlg.m_single.SetCurSel(0);
    // The item is selected at this point, so emptying the list drops a selection too, and that
    // must go unreported as well.
    dlg.m_single.ResetContent();
    dlg.m_multi.AddString("a");
    dlg.m_multi.SetSel(0);
    EXPECT_EQ(dlg.Routed(LBN_SELCHANGE, kSingleList), 0);
    EXPECT_EQ(dlg.Routed(LBN_SELCHANGE, kMultiList), 0);
}

TEST_F(ListBox, AClickSelectsOneItemAndIsReportedOnce) {
    for (const char* text : {"a", "b", "c"}) dlg.m_single.AddString(text);
    ClickListItem(dlg, kSingleList, 1);
    EXPECT_EQ(dlg.m_single.GetCurSel(), 1);
    EXPECT_EQ(dlg.Routed(LBN_SELCHANGE, kSingleList), 1);
    ClickListItem(dlg, kSingleList, 2);
    EXPECT_EQ(dlg.m_single.GetCurSel(), 2);
    EXPECT_EQ(dlg.Routed(LBN_SELCHANGE, kSingleList), 2);
}

TEST_F(ListBox, SingleSelectionCannotBeClearedByAClick) {
    dlg.m_single.AddString("a");
    // In a plain Qt single-selection list, Ctrl and a click on the selected item would clear it.
    // The first click selects the item, the second tries to clear it.
    ClickListItem(dlg, kSingleList, 0, Qt::ControlModifier);
    ClickListItem(dlg, kSingleList, 0, Qt::ControlModifier);
    EXPECT_EQ(dlg.m_single.GetCurSel(), 0);
    // Below the last item there is nothing to select.
    auto* list = qobject_cast<QListWidget*>(Control(dlg, kSingleList));
    // Item views take mouse input on their viewport. The point lies 2 pixels above its lower edge,
    // beneath the one item.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, list->viewport()->height() - 2));
    EXPECT_EQ(dlg.m_single.GetCurSel(), 0);
}

TEST_F(ListBox, EachClickTogglesOneItemOfAMultipleSelectionList) {
    for (const char* text : {"a", "b", "c"}) dlg.m_multi.AddString(text);
    ClickListItem(dlg, kMultiList, 0);
    ClickListItem(dlg, kMultiList, 2);
    EXPECT_EQ(dlg.m_multi.GetSelCount(), 2);
    ClickListItem(dlg, kMultiList, 0);
    EXPECT_EQ(dlg.m_multi.GetSelCount(), 1);
    EXPECT_GT(dlg.m_multi.GetSel(2), 0);
    // Deselecting is a change as well: three clicks make three reports, though one item is left
    // selected.
    EXPECT_EQ(dlg.Routed(LBN_SELCHANGE, kMultiList), 3);
}

TEST_F(ListBox, ArrowKeysMoveTheSelectionOfASingleSelectionList) {
    for (const char* text : {"a", "b", "c"}) dlg.m_single.AddString(text);
    ClickListItem(dlg, kSingleList, 0);
    PressKey(Control(dlg, kSingleList), Qt::Key_Down);
    EXPECT_EQ(dlg.m_single.GetCurSel(), 1);
    // One report for the click and one for the key.
    EXPECT_EQ(dlg.Routed(LBN_SELCHANGE, kSingleList), 2);
}

TEST_F(ListBox, ADisabledListIgnoresClicks) {
    dlg.m_single.AddString("a");
    // The list has an item to hit, so only its being disabled can explain why the click does
    // nothing.
    dlg.GetDlgItem(kSingleList)->EnableWindow(FALSE);
    ClickListItem(dlg, kSingleList, 0);
    EXPECT_EQ(dlg.m_single.GetCurSel(), LB_ERR);
    EXPECT_EQ(dlg.Routed(LBN_SELCHANGE, kSingleList), 0);
}

}  // namespace
