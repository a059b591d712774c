// Building a dialog's window on Qt from its template: one widget per item, in template order.
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <vector>

#include "res/dialog_template.h"
#include "ui/qt/control_text.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/dialog_state.h"
#include "ui/qt/list_box_widget.h"
#include "ui/template_items.h"
#include "ui/win_app.h"

namespace {

using res::DialogItem;
using res::ItemKind;

constexpr char kIdProperty[] = "caddisId";

// A group box listed before its radio buttons lies above them in the stacking order Build sets up,
// and without this it would take their clicks.
void MakeMouseTransparent(QWidget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
}

// Creates the widget for one item and connects its user actions to the owner's SendCommand; id,
// caption, place and enabled state are left to Build. radio_groups carries the button groups from
// call to call, and its last entry is the one still being filled. The widgets are children of
// parent, which deletes them.
QWidget* MakeControl(const DialogItem& item, CDialog& owner, QWidget* parent,
                     std::vector<QButtonGroup*>& radio_groups, bool new_group) {
    const std::uint32_t flags = item.flags;
    const int id = item.id;
    switch (item.kind) {
        case ItemKind::GroupBox: {
            auto* box = new QGroupBox(parent);
            MakeMouseTransparent(box);
            return box;
        }
        case ItemKind::PushButton:
        case ItemKind::DefPushButton: {
            auto* button = new QPushButton(parent);
            // An auto-default button takes Enter while it has the focus; otherwise Enter goes to
            // the default button set on the next line.
            button->setAutoDefault(true);
            button->setDefault(item.kind == ItemKind::DefPushButton);
            // id is copied but owner is captured by reference, so the dialog object must outlive
            // the connection, which ends at the latest with parent.
            QObject::connect(button, &QPushButton::clicked, parent,
                             [&owner, id] { owner.SendCommand(BN_CLICKED, id); });
            return button;
        }
        case ItemKind::AutoRadio: {
            auto* radio = new QRadioButton(parent);
            // Qt's own exclusivity would join all radio buttons with the same parent, and here
            // they all share the dialog window. The QButtonGroup keeps the template's groups apart
            // instead.
            radio->setAutoExclusive(false);
            if (new_group || radio_groups.empty()) {
                radio_groups.push_back(new QButtonGroup(parent));
                radio_groups.back()->setExclusive(true);
            }
            radio_groups.back()->addButton(radio);
            QObject::connect(radio, &QRadioButton::clicked, parent,
                             [&owner, id] { owner.SendCommand(BN_CLICKED, id); });
            return radio;
        }
        case ItemKind::LeftText: {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Must be in place before Build calls SetControlText, which reads it to choose the
            // displayed text.
            label->setProperty("caddisNoPrefix", (flags & res::kNoPrefix) != 0);
            if (flags & res::kStaticEdge) {
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                label->setLineWidth(1);
            }
            MakeMouseTransparent(label);
            return label;
        }
        case ItemKind::Icon: {
            auto* label = new QLabel(parent);
            // Without an application object or the icon, the label stays empty but keeps its place
            // in the dialog.
            if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(static_cast<UINT>(item.icon_id))
                                         : nullptr) {
                label->setPixmap(
                    icon->pixmap(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
            }
            MakeMouseTransparent(label);
            return label;
        }
        case ItemKind::BlackFrame: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            frame->setLineWidth(1);
            // A plain frame is drawn in the WindowText colour, so setting it to black keeps the
            // frame black under any palette.
            QPalette palette = frame->palette();
            palette.setColor(QPalette::WindowText, Qt::black);
            frame->setPalette(palette);
            MakeMouseTransparent(frame);
            return frame;
        }
        case ItemKind::Edit: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame((flags & res::kBorder) != 0);
            return edit;
        }
        case ItemKind::ListBox: {
            auto* list = new ui::ListBoxWidget(parent, (flags & res::kMultipleSel) != 0,
                                               (flags & res::kSort) != 0);
            if (!(flags & res::kBorder)) list->setFrameShape(QFrame::NoFrame);
            list->setVerticalScrollBarPolicy((flags & res::kVScroll) ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Without this flag no callback is set here, so selection changes send the dialog no
            // command.
            if (flags & res::kNotify) {
                list->onUserSelectionChange = [&owner, id] {
                    owner.SendCommand(LBN_SELCHANGE, id);
                };
            }
            return list;
        }
        case ItemKind::DropDownList: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(false);
            combo->setStyleSheet(QStringLiteral("combobox-popup: 0;"));  // drops down below
            return combo;
        }
        case ItemKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);  // the dialog says in words how far it is
            bar->setRange(0, 100);
            bar->setValue(0);
            MakeMouseTransparent(bar);
            return bar;
        }
    }
    // Build uses the result unchecked, so a new ItemKind needs its own case above.
    return nullptr;
}

QRect ItemGeometry(const DialogItem& item, const ui::DialogBaseUnits& units, QWidget* widget) {
    QRect place = ui::ToQRect(ui::UnitsToPixels(units, item.x, item.y, item.cx, item.cy));
    if (item.kind == ItemKind::Icon) {
        // An icon static takes the size of the icon.
        place.setSize(QSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
    } else if (item.kind == ItemKind::DropDownList) {
        // The template's height is the height with the list dropped down.
        auto* combo = static_cast<QComboBox*>(widget);
        // For a template height of 100, a closed height of 24 and rows of 18, (100 - 24) / 18
        // shows 4 rows and the widget becomes 24 high. A template height below the closed one
        // still gets one row.
        const int closed = combo->sizeHint().height();
        const int row = combo->fontMetrics().height() + 2;
        combo->setMaxVisibleItems(std::max(1, (place.height() - closed) / row));
        place.setHeight(std::min(place.height(), closed));
    }
    return place;
}

}  // namespace

// Creates the window, then one widget per template item, and records them in controls. The order
// matters: the font sets the base units, and these set the window size and the place of each
// control.
void CDialog::State::Build(CDialog& dialog, const res::DialogTemplate& tmpl, QWidget* owner,
                           HICON icon) {
    auto* built = new DialogWindow(dialog, owner);
    window = built;

    // CustomizeWindowHint drops Qt's default title bar buttons, so a close button appears only
    // when the template asks for a system menu.
    Qt::WindowFlags frame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl.flags & res::kSysMenu) frame |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    built->setWindowFlags(frame);
    built->setFont(ui::TemplateFont(tmpl.face.c_str(), tmpl.point_size, tmpl.weight, tmpl.italic));
    const ui::DialogBaseUnits units = ui::BaseUnitsOf(built->font());
    built->setFixedSize(ui::ToQRect(ui::UnitsToPixels(units, 0, 0, tmpl.cx, tmpl.cy)).size());
    ui::SetControlText(built, tmpl.caption);
    if (icon) built->setWindowIcon(*icon);

    std::vector<QButtonGroup*> radio_groups;
    QWidget* previous_focusable = nullptr;
    bool group_started = true;
    for (const DialogItem& item : tmpl.items) {
        // The mark stays set until a radio button uses it, so the flag may sit on an item before
        // the radios. Group box with the flag, radio, radio, text with the flag, radio: the first
        // two radios share a group and the last gets its own.
        if (item.flags & res::kGroup) group_started = true;
        QWidget* widget = MakeControl(item, dialog, built, radio_groups, group_started);
        if (item.kind == ItemKind::AutoRadio) group_started = false;
        widget->setProperty(kIdProperty, item.id);
        ui::SetControlText(widget, item.caption);
        widget->setGeometry(ItemGeometry(item, units, widget));
        widget->setEnabled(!(item.flags & res::kDisabled));
        if (ui::TakesFocus(item.kind)) {
            // An item without a tab stop still joins the tab chain in template order, but takes
            // the focus by click only.
            widget->setFocusPolicy((item.flags & res::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
            if (previous_focusable) QWidget::setTabOrder(previous_focusable, widget);
            previous_focusable = widget;
        }
        // The item's address is stored, so the template's item list must stay in place while the
        // controls are used. One entry per item, in order, is also what DDX_Radio relies on to
        // find its radios.
        controls.push_back({&item, widget, std::make_unique<CWnd>(widget)});
    }
    // The first item is on top, the last at the bottom.
    for (const auto& control : controls) control.widget->lower();
}
