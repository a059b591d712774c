// The template's font on Qt, and dialog units in Qt's terms.
#pragma once

#include <QFont>
#include <QRect>

#include "ui/dialog_units.h"

namespace ui {

DialogBaseUnits BaseUnitsOf(const QFont& font);

QRect ToQRect(const CRect& rect);

// The dialog font a template asks for: its face when this system has it, else a proportional
// Traditional Chinese font, else the system's user-interface font; sized in pixels as the
// template's points come out at 96 dots per inch.
QFont TemplateFont(const char* face_utf8, int point_size, int weight, bool italic);

}  // namespace ui
