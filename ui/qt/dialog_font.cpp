#include "ui/qt/dialog_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>

namespace ui {

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    return BaseUnitsFromSample(metrics.horizontalAdvance(QString::fromLatin1(kAverageWidthSample)),
                               metrics.height());
}

QRect ToQRect(const CRect& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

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
