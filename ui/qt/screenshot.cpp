#include "ui/qt/screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace ui {

void ScreenshotWhenShown(const QString& file, bool* written) {
    // The dialog shows inside its own modal loop: look for it from there, a few times a
    // second, for at most ten seconds.
    auto* poll = new QTimer(qApp);
    auto tries = std::make_shared<int>(200);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, file, written] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->isVisible()) {
            *written = dialog->grab().save(file, "PNG");
            poll->stop();
            dialog->close();
        } else if (--*tries == 0) {
            poll->stop();
        }
    });
    poll->start(50);
}

}  // namespace ui
