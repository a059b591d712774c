/*
 * Turns font measurements into base units, and template rectangles into pixels.
 */
#include "ui/dialog_units.h"

namespace ui {

DialogBaseUnits BaseUnitsFromSample(int sample_width, int height) {
    // A 338-pixel sample gives 13, then 14 / 2 = 7.
    return {(sample_width / 26 + 1) / 2, height};
}

CRect UnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    return {x * units.cx / 4, y * units.cy / 8, (x + cx) * units.cx / 4, (y + cy) * units.cy / 8};
}

}  // namespace ui
