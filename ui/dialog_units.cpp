#include "dialog_units.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRect>

#include <algorithm>

namespace ui {

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect UnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    const int left = x * units.cx / 4;
    const int top = y * units.cy / 8;
    const int right = (x + cx) * units.cx / 4;
    const int bottom = (y + cy) * units.cy / 8;
    return QRect(left, top, right - left, bottom - top);
}

QFont TemplateFont(const char* face_utf8, int point_size, int weight, bool italic) {
    const QString face = QString::fromUtf8(face_utf8);
    QFont font = QFontDatabase::hasFamily(face) ? QFont(face)
                                                : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize((point_size * 96 + 36) / 72);
    if (weight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));  // same scale
    font.setItalic(italic);
    return font;
}

}  // namespace ui
