// What a CDialog holds on Qt: its window and, in template order, each item's widget and the
// wrapper GetDlgItem hands out. Shared by the files of the Qt dialog.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "res/dialog_template.h"
#include "ui/dialog.h"
#include "ui/qt/dialog_window.h"

struct CDialog::State {
    struct Control {
        const res::DialogItem* item;
        QPointer<QWidget> widget;
        std::unique_ptr<CWnd> wrapper;
    };

    QPointer<DialogWindow> window;
    std::vector<Control> controls;  // template order

    const Control* Find(int id) const {
        for (const auto& control : controls) {
            if (control.item->id == id) return &control;
        }
        return nullptr;
    }

    // Makes the window of dialog from its template, owned by owner (nullptr: none): the frame,
    // the font, the items in template order with their places, states and tab order, their
    // signals turned into the dialog's commands (dialog_build.cpp).
    void Build(CDialog& dialog, const res::DialogTemplate& dialog_template, QWidget* owner,
               HICON icon);
    // The first visible, enabled tab stop in template order takes the focus.
    void FocusFirstTabStop() const;
};
