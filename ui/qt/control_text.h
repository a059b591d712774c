// The text of a control as the dialog code sees it: 8-bit bytes, kept exactly. Qt shows them
// as UTF-8; what the control shows is rebuilt from the kept bytes, so a text comes back as it
// went in even when it is not valid UTF-8.
#pragma once

#include <string>

class QWidget;

namespace ui {

void SetControlText(QWidget* control, const std::string& text);
std::string ControlText(const QWidget* control);

}  // namespace ui
