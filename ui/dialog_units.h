// Dialog units: a template's places and sizes scaled by its font. A horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth of its height.
#pragma once

class QFont;
class QRect;

namespace ui {

struct DialogBaseUnits {
    int cx;  // average character width in pixels
    int cy;  // character height in pixels
};

// The average width is taken over the 52 letters of the Latin alphabet and rounded.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Each edge maps on its own, so items that touch in units touch in pixels.
QRect UnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

// The dialog font a template asks for: its face when this system has it, else a proportional
// Traditional Chinese font, else the system's user-interface font; sized in pixels as the
// template's points come out at 96 dots per inch.
QFont TemplateFont(const char* face_utf8, int point_size, int weight, bool italic);

}  // namespace ui
