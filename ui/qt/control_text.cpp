/*
 * Keeps a control's text as raw bytes in a dynamic property and shows their UTF-8 decoding.
 * SetControlText stores the bytes and then picks the visible setter by widget type. ControlText
 * hands the stored bytes back, except where the user can change what is shown: an edit is compared
 * with them first, and a drop-down list answers from its current item.
 */
#include "ui/qt/control_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

#include "ui/static_text.h"

namespace ui {
namespace {

constexpr char kBytesProperty[] = "caddisText";
constexpr char kNoPrefixProperty[] = "caddisNoPrefix";

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace

void SetControlText(QWidget* control, const std::string& text) {
    control->setProperty(kBytesProperty,
                         QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (auto* dialog = qobject_cast<QDialog*>(control)) {
        dialog->setWindowTitle(FromBytes(text));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        // The no-prefix property is read here, so it must be set on the label before its text.
        label->setText(
            FromBytes(StaticDisplayText(text, control->property(kNoPrefixProperty).toBool())));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(FromBytes(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(FromBytes(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(FromBytes(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // A drop-down list shows only its items: the text selects the item that matches.
        combo->setCurrentIndex(combo->findText(FromBytes(text), Qt::MatchFixedString));
    }
}

std::string ControlText(const QWidget* control) {
    const QVariant kept = control->property(kBytesProperty);
    const std::string kept_bytes =
        kept.isValid() ? std::string(kept.toByteArray().constData(),
                                     static_cast<std::size_t>(kept.toByteArray().size()))
                       : std::string();
    // Decoded forms are compared because decoding loses invalid bytes: a kept 0xFF shows as
    // U+FFFD, still matches, and comes back as 0xFF rather than as the three bytes of U+FFFD.
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) {
        // The user may have typed since the text was set.
        return edit->text() == FromBytes(kept_bytes) ? kept_bytes : ToBytes(edit->text());
    }
    // The bytes come from the item's own data, so a choice the user made since is reported; no
    // selection gives an empty string.
    if (auto* combo = qobject_cast<const QComboBox*>(control)) {
        const QByteArray item = combo->currentData(Qt::UserRole).toByteArray();
        return combo->currentIndex() < 0
                   ? std::string()
                   : std::string(item.constData(), static_cast<std::size_t>(item.size()));
    }
    if (auto* dialog = qobject_cast<const QDialog*>(control)) {
        return dialog->windowTitle() == FromBytes(kept_bytes) ? kept_bytes
                                                              : ToBytes(dialog->windowTitle());
    }
    // A control that was never given a text returns an empty string.
    return kept_bytes;
}

}  // namespace ui
