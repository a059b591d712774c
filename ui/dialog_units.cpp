#include "ui/dialog_units.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRect>
#include <QStringList>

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

namespace {

// The templates name a proportional Traditional Chinese system font. Where it is missing, a
// proportional font of the same writing system stands in (its Latin letters are narrow enough
// for the captions the templates size), else the system's user-interface font.
QFont StandInFont() {
    for (const QString& family : QFontDatabase::families(QFontDatabase::TraditionalChinese)) {
        if (!QFontDatabase::isFixedPitch(family)) return QFont(family);
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

}  // namespace

QFont TemplateFont(const char* face_utf8, int point_size, int weight, bool italic) {
    const QString face = QString::fromUtf8(face_utf8);
    QFont font = QFontDatabase::hasFamily(face) ? QFont(face) : StandInFont();
    font.setPixelSize((point_size * 96 + 36) / 72);
    if (weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));  // same scale
    font.setItalic(italic);
    return font;
}

}  // namespace ui
