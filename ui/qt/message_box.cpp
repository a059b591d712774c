// AfxMessageBox's real box on Qt.
#include <QApplication>
#include <QMessageBox>

#include "res/resource.h"
#include "ui/backend.h"
#include "ui/win_app.h"

namespace ui::backend {

int ShowMessageBox(const std::string& text, UINT, UINT) {
    // Owned by the main dialog, whatever window is active: never by a window of the operation
    // that the message reports on, such as its progress window.
    QWidget* owner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
    if (!owner) owner = QApplication::activeModalWidget();
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(AfxGetAppName()),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return IDOK;
}

}  // namespace ui::backend
