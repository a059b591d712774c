// Data exchange on Qt: binding wrappers to the dialog's widgets and the radio groups' state.
#include <QButtonGroup>
#include <QRadioButton>

#include <cassert>
#include <vector>

#include "ui/qt/dialog_state.h"
#include "ui/template_items.h"

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // A wrapper that is already bound is left alone, so repeating the exchange neither attaches it
    // again nor lists it twice.
    if (control.GetSafeHwnd()) return;
    CDialog& dialog = *pDX->m_pDlgWnd;
    const CDialog::State::Control* found = dialog.m_state->Find(id);
    assert(found && "DDX_Control: no control with this id");
    control.Attach(found->widget);
    dialog.m_boundWrappers.push_back(&control);
}

// value is a position within the group, not a control id: with the second of three radios checked,
// saving gives 1. Saving gives -1 when none is checked, and loading -1 unchecks them all.
void DDX_Radio(CDataExchange* pDX, int first_id, int& value) {
    const CDialog& dialog = *pDX->m_pDlgWnd;
    const CDialog::State& state = *dialog.m_state;
    std::vector<QRadioButton*> radios;
    for (std::size_t position : ui::RadioGroupAt(*dialog.m_pTemplate, first_id)) {
        // Build adds one control per template item in the same order, so template positions index
        // controls directly; positions that have no control yet are skipped.
        if (position < state.controls.size())
            radios.push_back(static_cast<QRadioButton*>(state.controls[position].widget.data()));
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
