// A dialog is built from its template: every item a child of the dialog itself (group boxes
// are frames), in template order for creation, tab and stacking, placed in dialog units, with
// the template's initialisation data run; and its controls are reached by id.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include "tests/ui_driver/qt_widgets.h"
#include "tests/ui/test_dialog.h"
#include "ui/dialog_units.h"
#include "ui/qt/dialog_font.h"
#include "ui/win_app.h"

namespace {

// Creates the test dialog afresh for each fixture test and compares the resulting Qt widgets with
// TestTemplate(): place, parent, stacking, tab order, first contents, click routing and texts.
// Widgets that come from the template are recognised by their "caddisId" property, which holds the
// item's id. Expected places are calculated with UnitsToPixels, which has a test of its own
// against fixed numbers, so a fault there shows up separately. The QApplication must exist before
// the first dialog, hence the suite-wide set-up.
class DialogBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    void SetUp() override { ASSERT_TRUE(dlg.Create()); }

    // Looks at direct children only and keeps Qt's order. A template item nested in another widget
    // would be absent from the result, and a child without the property does not count.
    std::vector<QWidget*> TemplateWidgets() {
        std::vector<QWidget*> widgets;
        for (QObject* child : dlg.GetSafeHwnd()->children()) {
            if (auto* widget = qobject_cast<QWidget*>(child);
                widget && widget->property("caddisId").isValid())
                widgets.push_back(widget);
        }
        return widgets;
    }

    CWinApp app{"caddis"};
    TestDlg dlg;
};

TEST(DialogUnits, EachEdgeMapsOnItsOwnSoTouchingItemsTouch) {
    const ui::DialogBaseUnits units{6, 13};
    const CRect a = ui::UnitsToPixels(units, 10, 8, 3, 5);
    // 10*6/4 is exactly 15, but 13*6/4 is 19.5 and is cut to 19; 13*13/8 is 21.125 and is cut to
    // 21.
    EXPECT_EQ(a, (CRect{15, 13, 19, 21}));  // edges 15..19 (13*6/4) and 13..21 (13*13/8)
    // Starts at unit 13 both ways, where a ends (10+3 and 8+5). Both edges come from the same 13,
    // so they round alike and leave neither gap nor overlap.
    const CRect b = ui::UnitsToPixels(units, 13, 13, 7, 2);
    EXPECT_EQ(b.left, a.left + a.Width());
    EXPECT_EQ(b.top, a.top + a.Height());
}

TEST_F(DialogBuild, ItemsArePlacedInDialogUnitsOfTheTemplateFont) {
    const ui::DialogBaseUnits units = ui::BaseUnitsOf(dlg.GetSafeHwnd()->font());
    EXPECT_EQ(dlg.GetSafeHwnd()->size(),
              ui::ToQRect(ui::UnitsToPixels(units, 0, 0, 200, 160)).size());
    EXPECT_EQ(Control(dlg, kPush)->geometry(),
              ui::ToQRect(ui::UnitsToPixels(units, 140, 62, 50, 14)));
    EXPECT_EQ(Control(dlg, kSingleList)->geometry(),
              ui::ToQRect(ui::UnitsToPixels(units, 6, 62, 60, 50)));
    // 9 * 96 / 72 = 12, as a point is 1/72 inch.
    EXPECT_EQ(dlg.GetSafeHwnd()->font().pixelSize(), 12);  // 9 points at 96 dots per inch
}

TEST_F(DialogBuild, GroupBoxesAreFramesNotParents) {
    const auto widgets = TemplateWidgets();
    EXPECT_EQ(widgets.size(), TestTemplate().items.size());
    for (const auto& item : TestTemplate().items) {
        // Items with id -1 cannot be told apart by id; the count above still covers them.
        if (item.id == -1) continue;
        EXPECT_EQ(Control(dlg, item.id)->parentWidget(), dlg.GetSafeHwnd()) << item.id;
    }
}

TEST_F(DialogBuild, FirstItemIsOnTopAndTabOrderFollowsTheTemplate) {
    // Qt lists children bottom first.
    std::vector<QWidget*> stacked = TemplateWidgets();
    std::vector<int> ids;
    for (QWidget* widget : stacked) ids.push_back(widget->property("caddisId").toInt());
    std::vector<int> template_ids;
    for (const auto& item : TestTemplate().items) template_ids.push_back(item.id);
    // The first item has to be on top, which makes it the last child in Qt's list, so the
    // template's ids are compared in reverse.
    std::reverse(template_ids.begin(), template_ids.end());
    EXPECT_EQ(ids, template_ids);

    std::vector<int> tab_chain;
    // The focus chain is a ring: the walk starts at the combo box and stops on coming back to it.
    QWidget* at = Control(dlg, kCombo);
    do {
        // Steps over widgets that Tab does not stop at and over those that are not template items.
        if (at->focusPolicy() & Qt::TabFocus && at->property("caddisId").isValid())
            tab_chain.push_back(at->property("caddisId").toInt());
        at = at->nextInFocusChain();
    } while (at != Control(dlg, kCombo));
    // kDisabledPush is in the list because the walk looks at the focus policy and not at whether a
    // control is enabled.
    EXPECT_EQ(tab_chain, (std::vector<int>{kCombo, kEdit, kSingleList, kMultiList, kPush,
                                           kDisabledPush, kUnroutedPush, IDCANCEL}));
}

TEST_F(DialogBuild, InitialisationDataFillsTheTemplatesControls) {
    auto* combo = qobject_cast<QComboBox*>(Control(dlg, kCombo));
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), "x");
    EXPECT_EQ(combo->currentIndex(), -1);  // adding selects nothing
    EXPECT_EQ(dlg.m_single.GetCount(), 1);
}

TEST_F(DialogBuild, ClicksReachTheirRowOfTheRoutingTable) {
    Click(dlg, kPush);
    Click(dlg, kDisabledPush);  // disabled: no click
    Click(dlg, kUnroutedPush);  // no row: nothing happens
    EXPECT_EQ(dlg.Routed(BN_CLICKED, kPush), 1);
    EXPECT_EQ(dlg.Routed(BN_CLICKED, kDisabledPush), 0);
    // -1 is the end result for as long as nothing has ended the dialog.
    EXPECT_EQ(dlg.GetEndResult(), -1);
    Click(dlg, IDCANCEL);
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

TEST_F(DialogBuild, EnableAndShowReportThePreviousState) {
    CWnd* push = dlg.GetDlgItem(kPush);
    EXPECT_EQ(push->EnableWindow(FALSE), FALSE);  // was enabled
    EXPECT_EQ(push->EnableWindow(TRUE), TRUE);    // was disabled
    // ShowWindow answers whether the control was visible, whereas EnableWindow answers whether it
    // was disabled, so TRUE has opposite senses in the two.
    EXPECT_EQ(push->ShowWindow(SW_HIDE), TRUE);
    EXPECT_FALSE(push->IsWindowVisible());
    EXPECT_EQ(push->ShowWindow(SW_SHOW), FALSE);
    EXPECT_TRUE(push->IsWindowVisible());
    EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
}

TEST_F(DialogBuild, TextsComeBackByteForByte) {
    // These bytes are not valid UTF-8, so a detour through UTF-8 decoding would not bring them
    // back.
    const std::string latin1 = "Gr\xFC\xDF";
    for (int id : {kLabel, kPush, kEdit}) {
        dlg.GetDlgItem(id)->SetWindowText(latin1);
        EXPECT_EQ(dlg.GetDlgItem(id)->GetWindowText(), latin1) << id;
    }
    dlg.SetWindowText("Title " + latin1);
    EXPECT_EQ(dlg.GetWindowText(), "Title " + latin1);
}

TEST_F(DialogBuild, StaticTextShowsMnemonicMarksAsTheyArePrinted) {
    EXPECT_EQ(qobject_cast<QLabel*>(Control(dlg, kLabel))->text(), "Fish & Chips");
    // The window text keeps its marks: "&&" is shown as one ampersand and the single "&" before
    // "Chips" is not shown at all.
    EXPECT_EQ(dlg.GetDlgItem(kLabel)->GetWindowText(), "Fish && &Chips");
    // A QLabel left to guess the format would take this for rich text and show it bold without the
    // tags.
    dlg.GetDlgItem(kLabel)->SetWindowText("<b>not bold</b>");
    EXPECT_EQ(qobject_cast<QLabel*>(Control(dlg, kLabel))->textFormat(), Qt::PlainText);
}

TEST_F(DialogBuild, TypedTextIsReadAsUtf8) {
    auto* edit = qobject_cast<QLineEdit*>(Control(dlg, kEdit));
    edit->setFocus();
    QTest::keyClicks(edit, "d:\\");
    for (const char* letter : {"\xC3\xA9", "t", "\xC3\xA9"}) {
        // The key code is 0, so the edit can go only by the event's text. Each accented letter
        // arrives as one character and is read back as two bytes, 8 bytes in all with "d:\" and
        // the "t".
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(letter));
        QApplication::sendEvent(edit, &typed);
    }
    EXPECT_EQ(dlg.GetDlgItem(kEdit)->GetWindowText(), "d:\\\xC3\xA9t\xC3\xA9");
}

}  // namespace
