// Dialog units: a template's places and sizes scaled by its font. A horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth of its height.
#pragma once

#include "ui/win_types.h"

namespace ui {

struct DialogBaseUnits {
    int cx;  // average character width in pixels
    int cy;  // character height in pixels
};

// The text whose width gives the average: the 52 letters of the Latin alphabet.
inline constexpr char kAverageWidthSample[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The base units of a font whose kAverageWidthSample is sample_width pixels wide and whose
// characters are height pixels high: the average width rounded.
DialogBaseUnits BaseUnitsFromSample(int sample_width, int height);

// Each edge maps on its own, so items that touch in units touch in pixels.
CRect UnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

}  // namespace ui
