// Makes the desktop's icon theme images from the program's own icon images (icon/caddis-16,
// -32 and -48.png): hicolor_icons ICON_FOLDER OUTPUT_FOLDER writes
// OUTPUT_FOLDER/<n>x<n>/apps/caddis.png for each size below. A size the program has is kept
// as it is; a smaller one is the next larger image scaled down smoothly; a larger one is the
// 48-pixel image enlarged by a whole factor, so that its pixels stay sharp.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

constexpr int kOwnSizes[] = {16, 32, 48};
constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 96, 192};

QImage ThemeImage(const QString& icon_folder, int size) {
    for (int own : kOwnSizes) {
        if (own < size && own != 48) continue;
        QImage image(QStringLiteral("%1/caddis-%2.png").arg(icon_folder).arg(own));
        if (image.isNull() || own == size) return image;
        const auto quality = own > size ? Qt::SmoothTransformation : Qt::FastTransformation;
        return image.scaled(size, size, Qt::KeepAspectRatio, quality);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hicolor_icons ICON_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const QString icon_folder = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    for (int size : kThemeSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(output).arg(size);
        const QImage image = ThemeImage(icon_folder, size);
        if (image.isNull() || !QDir().mkpath(folder) || !image.save(folder + "/caddis.png")) {
            std::fprintf(stderr, "hicolor_icons: cannot make the %dx%d image\n", size, size);
            return 1;
        }
    }
    return 0;
}
