#include "ui/dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <cassert>
#include <vector>

#include "res/dialog_template.h"
#include "ui/control_text.h"
#include "ui/dialog_init.h"
#include "ui/dialog_units.h"
#include "ui/dialog_window.h"
#include "ui/list_box_widget.h"
#include "ui/win_app.h"

namespace {

using res::DialogItem;
using res::ItemKind;

constexpr char kIdProperty[] = "caddisId";

CMenu DefaultSystemMenu() {
    CMenu menu;
    menu.AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return menu;
}

}  // namespace

struct CDialog::State {
    struct Control {
        const DialogItem* item;
        QPointer<QWidget> widget;
        std::unique_ptr<CWnd> wrapper;
    };

    const res::DialogTemplate* tmpl;
    QPointer<DialogWindow> window;
    std::vector<Control> controls;  // template order
    std::vector<CWnd*> bound;       // wrappers DDX_Control attached
    CMenu system_menu = DefaultSystemMenu();
    HICON big_icon = nullptr;
    HICON small_icon = nullptr;

    const Control* Find(int id) const {
        for (const auto& control : controls) {
            if (control.item->id == id) return &control;
        }
        return nullptr;
    }
};

// ---- DialogWindow

DialogWindow::DialogWindow(CDialog& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}

void DialogWindow::reject() { m_owner.SendCommand(BN_CLICKED, IDCANCEL); }

void DialogWindow::accept() { m_owner.SendCommand(BN_CLICKED, IDOK); }

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The close box is the system menu's Close command.
    event->ignore();
    m_owner.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        m_owner.SendCommand(BN_CLICKED, ID_HELP);
        return;
    }
    QDialog::keyPressEvent(event);  // Esc -> reject(); Enter -> the focused or default button
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Only the dialog's own background opens the system menu, not its controls.
    if (event->reason() == QContextMenuEvent::Mouse && childAt(event->pos()) != nullptr) return;
    CMenu* model = m_owner.GetSystemMenu(FALSE);
    if (!model) return;
    QMenu menu(this);
    for (int i = 0; i < model->GetMenuItemCount(); ++i) {
        const CMenu::Item* item = model->ItemAt(i);
        if (item->flags & MF_SEPARATOR) {
            menu.addSeparator();
        } else {
            menu.addAction(
                    QString::fromUtf8(item->text.data(), static_cast<qsizetype>(item->text.size())))
                ->setData(item->id);
        }
    }
    if (QAction* chosen = menu.exec(event->globalPos())) {
        m_owner.SendMessage(WM_SYSCOMMAND, chosen->data().toUInt());
    }
}

void DialogWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    m_painting = true;
    m_owner.OnPaint();
    m_painting = false;
}

// ---- building the window

namespace {

void MakeMouseTransparent(QWidget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
}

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
            button->setAutoDefault(true);
            button->setDefault(item.kind == ItemKind::DefPushButton);
            QObject::connect(button, &QPushButton::clicked, parent,
                             [&owner, id] { owner.SendCommand(BN_CLICKED, id); });
            return button;
        }
        case ItemKind::AutoRadio: {
            auto* radio = new QRadioButton(parent);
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
    return nullptr;
}

bool TakesFocus(ItemKind kind) {
    switch (kind) {
        case ItemKind::PushButton:
        case ItemKind::DefPushButton:
        case ItemKind::AutoRadio:
        case ItemKind::Edit:
        case ItemKind::ListBox:
        case ItemKind::DropDownList: return true;
        default: return false;
    }
}

QRect ItemGeometry(const DialogItem& item, const ui::DialogBaseUnits& units, QWidget* widget) {
    QRect place = ui::UnitsToPixels(units, item.x, item.y, item.cx, item.cy);
    if (item.kind == ItemKind::Icon) {
        // An icon static takes the size of the icon.
        place.setSize(QSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
    } else if (item.kind == ItemKind::DropDownList) {
        // The template's height is the height with the list dropped down.
        auto* combo = static_cast<QComboBox*>(widget);
        const int closed = combo->sizeHint().height();
        const int row = combo->fontMetrics().height() + 2;
        combo->setMaxVisibleItems(std::max(1, (place.height() - closed) / row));
        place.setHeight(std::min(place.height(), closed));
    }
    return place;
}

}  // namespace

// ---- CDialog

CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_state(std::make_unique<State>()), m_pParentWnd(parent) {
    m_state->tmpl = res::FindDialogTemplate(static_cast<int>(template_id));
    assert(m_state->tmpl && "no dialog template with this id");
}

CDialog::CDialog(const res::DialogTemplate& dialog_template, CWnd* parent)
    : m_state(std::make_unique<State>()), m_pParentWnd(parent) {
    m_state->tmpl = &dialog_template;
}

CDialog::~CDialog() {
    m_state->bound.clear();  // the bound wrappers were members of a derived class: gone already
    DestroyWindow();
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
}

const res::DialogTemplate& CDialog::Template() const { return *m_state->tmpl; }

BOOL CDialog::BuildWindow() {
    if (!m_state->tmpl) return FALSE;
    DestroyWindow();
    const res::DialogTemplate& tmpl = *m_state->tmpl;

    QWidget* owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    if (!owner && AfxGetMainWnd() && AfxGetMainWnd() != this)
        owner = AfxGetMainWnd()->GetSafeHwnd();
    auto* window = new DialogWindow(*this, owner);
    m_state->window = window;
    m_hWnd = window;

    Qt::WindowFlags frame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl.flags & res::kSysMenu) frame |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    window->setWindowFlags(frame);
    window->setFont(ui::TemplateFont(tmpl.face.c_str(), tmpl.point_size, tmpl.weight, tmpl.italic));
    const ui::DialogBaseUnits units = ui::BaseUnitsOf(window->font());
    window->setFixedSize(ui::UnitsToPixels(units, 0, 0, tmpl.cx, tmpl.cy).size());
    ui::SetControlText(window, tmpl.caption);
    if (m_state->big_icon) window->setWindowIcon(*m_state->big_icon);

    std::vector<QButtonGroup*> radio_groups;
    QWidget* previous_focusable = nullptr;
    bool group_started = true;
    for (const DialogItem& item : tmpl.items) {
        if (item.flags & res::kGroup) group_started = true;
        QWidget* widget = MakeControl(item, *this, window, radio_groups, group_started);
        if (item.kind == ItemKind::AutoRadio) group_started = false;
        widget->setProperty(kIdProperty, item.id);
        ui::SetControlText(widget, item.caption);
        widget->setGeometry(ItemGeometry(item, units, widget));
        widget->setEnabled(!(item.flags & res::kDisabled));
        if (TakesFocus(item.kind)) {
            widget->setFocusPolicy((item.flags & res::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
            if (previous_focusable) QWidget::setTabOrder(previous_focusable, widget);
            previous_focusable = widget;
        }
        m_state->controls.push_back({&item, widget, std::make_unique<CWnd>(widget)});
    }
    // The first item is on top, the last at the bottom.
    for (const auto& control : m_state->controls) control.widget->lower();
    return TRUE;
}

void CDialog::DestroyWindow() {
    for (CWnd* wrapper : m_state->bound) wrapper->Detach();
    m_state->bound.clear();
    m_state->controls.clear();
    delete m_state->window.data();
    m_state->window = nullptr;
    m_hWnd = nullptr;
}

namespace {

void FocusFirstTabStop(const std::vector<QWidget*>& in_template_order) {
    for (QWidget* widget : in_template_order) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && !widget->isHidden()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

}  // namespace

BOOL CDialog::Create() {
    m_endResult = -1;
    if (!BuildWindow()) return FALSE;
    const BOOL focus_default = OnInitDialog();
    std::vector<QWidget*> widgets;
    for (const auto& control : m_state->controls) widgets.push_back(control.widget);
    if (m_endResult == -1) {
        m_state->window->show();
        if (focus_default) FocusFirstTabStop(widgets);
    }
    return TRUE;
}

BOOL CDialog::CreateAppModal() {
    m_endResult = -1;
    if (!BuildWindow()) return FALSE;
    const BOOL focus_default = OnInitDialog();
    if (m_endResult == -1) {
        m_state->window->setWindowModality(Qt::ApplicationModal);
        m_state->window->show();
        std::vector<QWidget*> widgets;
        for (const auto& control : m_state->controls) widgets.push_back(control.widget);
        if (focus_default) FocusFirstTabStop(widgets);
    }
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    m_endResult = -1;
    if (!BuildWindow()) return -1;
    const BOOL focus_default = OnInitDialog();
    if (m_endResult == -1) {
        std::vector<QWidget*> widgets;
        for (const auto& control : m_state->controls) widgets.push_back(control.widget);
        if (focus_default) FocusFirstTabStop(widgets);
        m_state->window->setWindowModality(Qt::ApplicationModal);
        m_state->window->exec();
    }
    DestroyWindow();
    return m_endResult;
}

void CDialog::EndDialog(int result) {
    m_endResult = result;
    if (m_state->window) m_state->window->done(result);
}

BOOL CDialog::UpdateData(BOOL save_and_validate) {
    CDataExchange exchange{this, save_and_validate};
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
    // The template's initialisation data fills its lists and combo boxes.
    const ui::ParsedInitData init = ui::ParseInitData(m_state->tmpl->init_data);
    for (const ui::InitEntry& entry : init.entries) {
        const State::Control* control = m_state->Find(entry.control_id);
        if (!control) continue;
        if (entry.message == ui::kInitComboAddString &&
            control->item->kind == ItemKind::DropDownList) {
            CComboBox(control->widget).AddString(entry.text);
        } else if (entry.message == ui::kInitListAddString &&
                   control->item->kind == ItemKind::ListBox) {
            CListBox(control->widget).AddString(entry.text);
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT, int) { return FALSE; }

void CDialog::SendCommand(UINT notification, int id) {
    if (OnCmdMsg(notification, id)) return;
    if (notification == BN_CLICKED && id == IDOK) return OnOK();
    if (notification == BN_CLICKED && id == IDCANCEL) return OnCancel();
    if (notification == BN_CLICKED && AfxGetApp()) AfxGetApp()->OnCmdMsg(static_cast<UINT>(id));
}

LRESULT CDialog::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            SendCommand(static_cast<UINT>((wparam >> 16) & 0xFFFF),
                        static_cast<int>(wparam & 0xFFFF));
            break;
        case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(wparam), lparam); break;
        case WM_ICONERASEBKGND: EraseIconBackground(reinterpret_cast<HDC>(wparam)); break;
        default: break;
    }
    return 0;
}

void CDialog::OnSysCommand(UINT id, LPARAM) {
    switch (id & 0xFFF0) {
        case SC_CLOSE: SendCommand(BN_CLICKED, IDCANCEL); break;
        case SC_MINIMIZE:
            if (m_state->window) m_state->window->showMinimized();
            break;
        default: break;
    }
}

void CDialog::OnPaint() {}

HICON CDialog::OnQueryDragIcon() { return m_state->big_icon; }

void CDialog::EraseIconBackground(HDC dc) {
    if (dc && m_state->window) {
        dc->fillRect(m_state->window->rect(), m_state->window->palette().window());
    }
}

CWnd* CDialog::GetDlgItem(int id) const {
    const State::Control* control = m_state->Find(id);
    return control ? control->wrapper.get() : nullptr;
}

CMenu* CDialog::GetSystemMenu(BOOL revert) {
    if (!(m_state->tmpl->flags & res::kSysMenu)) return nullptr;
    if (revert) {
        m_state->system_menu = DefaultSystemMenu();
        return nullptr;
    }
    return &m_state->system_menu;
}

HICON CDialog::SetIcon(HICON icon, BOOL big_icon) {
    HICON& slot = big_icon ? m_state->big_icon : m_state->small_icon;
    HICON previous = slot;
    slot = icon;
    if (icon && m_state->window) m_state->window->setWindowIcon(*icon);
    return previous;
}

HICON CDialog::GetIcon(BOOL big_icon) const {
    return big_icon ? m_state->big_icon : m_state->small_icon;
}

BOOL CDialog::IsIconic() const { return m_state->window && m_state->window->isMinimized(); }

void CDialog::GetClientRect(CRect* rect) const {
    *rect = m_state->window ? CRect{0, 0, m_state->window->width(), m_state->window->height()}
                            : CRect{};
}

// ---- data exchange

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.GetSafeHwnd()) return;
    CDialog::State& state = *pDX->m_pDlgWnd->m_state;
    const CDialog::State::Control* found = state.Find(id);
    assert(found && "DDX_Control: no control with this id");
    control.Attach(found->widget);
    state.bound.push_back(&control);
}

void DDX_Radio(CDataExchange* pDX, int first_id, int& value) {
    const CDialog::State& state = *pDX->m_pDlgWnd->m_state;
    std::vector<QRadioButton*> radios;
    bool started = false;
    for (const auto& control : state.controls) {
        if (!started) {
            started = control.item->id == first_id;
        } else if (control.item->flags & res::kGroup) {
            break;
        }
        if (started && control.item->kind == ItemKind::AutoRadio) {
            radios.push_back(static_cast<QRadioButton*>(control.widget.data()));
        }
    }
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (std::size_t i = 0; i < radios.size(); ++i) {
            if (radios[i]->isChecked()) {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }
    for (std::size_t i = 0; i < radios.size(); ++i) {
        QButtonGroup* group = radios[i]->group();
        const bool exclusive = group && group->exclusive();
        if (group) group->setExclusive(false);  // an exclusive group refuses to uncheck its last
        radios[i]->setChecked(static_cast<int>(i) == value);
        if (group) group->setExclusive(exclusive);
    }
}

// ---- painting

CPaintDC::CPaintDC(CWnd* window) : m_hDC(new QPainter(window->GetSafeHwnd())) {}

CPaintDC::~CPaintDC() { delete m_hDC; }

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
    if (!icon) return FALSE;
    m_hDC->drawPixmap(x, y, icon->pixmap(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON: return 32;
        default: return 0;
    }
}
