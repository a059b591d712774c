// Draws the Caddis icon (a handheld data collector with a transfer arrow) and writes it as
// caddis.ico, with nine images in this order: 48, 32 and 16 pixels at 4 bits per pixel
// (16 colours), the same at 8 bits (256 colours) and at 24 bits (true colour), each with its
// 1-bit mask; and as caddis-48.png, caddis-32.png and caddis-16.png for the toolkit.
// Usage: make_icon OUTPUT_FOLDER
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Paints the icon at the given size from one set of coordinates on a 48 by 48 grid. Later shapes
// cover earlier ones, so the order body, screen, keys, arrow matters: the arrow starts at x 28,
// over the last column of keys, which reaches to 29.5.
QImage Draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // At 16 pixels smoothing is off, so edges there are not blended with the transparent
    // background.
    p.setRenderHint(QPainter::Antialiasing, size >= 32);
    p.scale(size / 48.0, size / 48.0);
    // The collector's body, screen and keys.
    p.setPen(QPen(QColor(0, 0, 0), 2));
    p.setBrush(QColor(0, 0, 128));
    p.drawRoundedRect(QRectF(8, 2, 26, 44), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 255, 255));
    p.drawRect(QRectF(12, 7, 18, 14));
    p.setBrush(QColor(0, 128, 128));
    p.drawRect(QRectF(14, 10, 10, 2));
    p.drawRect(QRectF(14, 15, 7, 2));
    p.setBrush(QColor(192, 192, 192));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) p.drawRect(QRectF(12 + col * 6.5, 25 + row * 6, 4.5, 4));
    }
    // The transfer arrow.
    QPainterPath arrow;
    arrow.moveTo(28, 30);
    arrow.lineTo(38, 30);
    arrow.lineTo(38, 24);
    arrow.lineTo(47, 34);
    arrow.lineTo(38, 44);
    arrow.lineTo(38, 38);
    arrow.lineTo(28, 38);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(128, 0, 0), 1.5));
    p.setBrush(QColor(255, 255, 0));
    p.drawPath(arrow);
    return image;
}

// Colour table for the indexed depths: 16 basic colours, and at 8 bits also a 6 by 6 by 6 colour
// cube and 24 greys, 16 + 216 + 24 = 256 in all. Pixels are stored as positions in this list, so
// the file must carry it in the same order, and 4-bit images need it to stay within 16 entries.
std::vector<QRgb> Palette(int bits) {
    std::vector<QRgb> colours = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    if (bits == 8) {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) colours.push_back(qRgb(r * 51, g * 51, b * 51));
        for (int i = 0; i < 24; ++i) colours.push_back(qRgb(8 + i * 10, 8 + i * 10, 8 + i * 10));
    }
    return colours;
}

// Index of the entry with the smallest squared distance in red, green and blue; alpha is ignored.
// A tie goes to the lower index, so pure red gives 9 although the 8-bit cube holds it again at
// 196.
int Nearest(const std::vector<QRgb>& palette, QRgb colour) {
    int best = 0;
    long best_distance = -1;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long dr = qRed(palette[i]) - qRed(colour);
        const long dg = qGreen(palette[i]) - qGreen(colour);
        const long db = qBlue(palette[i]) - qBlue(colour);
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = static_cast<int>(i);
            best_distance = distance;
        }
    }
    return best;
}

// Little-endian, as the icon format requires; bits above the low 16 are dropped. 0x0128 goes out
// as 28 01.
void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Bitmap rows are padded to whole 32-bit words: 16 pixels at 1 bit round up from 2 bytes to 4, and
// 48 pixels at 4 bits fill exactly 24.
int RowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// One icon image: header, palette, colour rows and mask rows, both bottom-up.
std::vector<std::uint8_t> EncodeImage(const QImage& image, int bits) {
    // The width stands for the height too, so the image has to be square.
    const int size = image.width();
    const std::vector<QRgb> palette = bits <= 8 ? Palette(bits) : std::vector<QRgb>{};
    const int colour_row = RowBytes(size, bits);
    const int mask_row = RowBytes(size, 1);
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(size));
    Put32(out, static_cast<std::uint32_t>(size * 2));  // colour bitmap and mask
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(bits));
    Put32(out, 0);
    // Bytes of pixel data without header or palette: (24 + 8) * 48 = 1536 for 48 pixels at 4 bits.
    Put32(out, static_cast<std::uint32_t>((colour_row + mask_row) * size));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(palette.size()));
    Put32(out, 0);
    for (QRgb c : palette) {
        out.push_back(static_cast<std::uint8_t>(qBlue(c)));
        out.push_back(static_cast<std::uint8_t>(qGreen(c)));
        out.push_back(static_cast<std::uint8_t>(qRed(c)));
        out.push_back(0);
    }
    // An icon mask has one bit a pixel, so half-covered edge pixels become either opaque or clear.
    // Colour and mask rows share this test and therefore agree.
    auto transparent = [&](int x, int y) { return qAlpha(image.pixel(x, y)) < 128; };
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(colour_row), 0);
        for (int x = 0; x < size; ++x) {
            // Transparent pixels are stored black, because the colour is combined by XOR with the
            // background the mask lets through, and black leaves that unchanged.
            const QRgb c = transparent(x, y) ? qRgb(0, 0, 0) : image.pixel(x, y);
            if (bits == 24) {
                row[static_cast<std::size_t>(x * 3)] = static_cast<std::uint8_t>(qBlue(c));
                row[static_cast<std::size_t>(x * 3 + 1)] = static_cast<std::uint8_t>(qGreen(c));
                row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<std::uint8_t>(qRed(c));
            } else if (bits == 8) {
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(Nearest(palette, c));
            } else {
                const int index = Nearest(palette, c);
                // The left pixel of a pair takes the high four bits: pixel 4 goes to the top of
                // byte 2, pixel 5 to the bottom. The OR relies on the row starting at zero.
                row[static_cast<std::size_t>(x / 2)] |=
                    static_cast<std::uint8_t>(x % 2 ? index : index << 4);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(mask_row), 0);
        for (int x = 0; x < size; ++x) {
            // The leftmost pixel is the top bit: pixel 10 sets 0x20 in byte 1.
            if (transparent(x, y))
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int sizes[] = {48, 32, 16};
    const int depths[] = {4, 8, 24};

    std::vector<std::vector<std::uint8_t>> images;
    std::vector<std::pair<int, int>> shapes;
    for (int bits : depths) {
        for (int size : sizes) {
            images.push_back(EncodeImage(Draw(size), bits));
            shapes.emplace_back(size, bits);
        }
    }
    std::vector<std::uint8_t> ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, static_cast<unsigned>(images.size()));
    // The first image follows the 6-byte header and nine 16-byte entries, at 6 + 16 * 9 = 150.
    // Each entry then adds its own image's length.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto [size, bits] = shapes[i];
        ico.push_back(static_cast<std::uint8_t>(size));
        ico.push_back(static_cast<std::uint8_t>(size));
        // A byte cannot hold 256, so depths other than 4 store 0 here.
        ico.push_back(static_cast<std::uint8_t>(bits == 4 ? 16 : 0));
        ico.push_back(0);
        Put16(ico, 1);
        Put16(ico, static_cast<unsigned>(bits));
        Put32(ico, static_cast<std::uint32_t>(images[i].size()));
        Put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // Same order as the directory, or the offsets would point at wrong images.
    for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());

    std::ofstream(folder + "/caddis.ico", std::ios::binary)
        .write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
    // Drawn afresh, so the PNG files keep the partial transparency that the mask cannot hold.
    for (int size : sizes) {
        if (!Draw(size).save(
                QString::fromStdString(folder + "/caddis-" + std::to_string(size) + ".png"))) {
            std::fprintf(stderr, "make_icon: cannot write the %d-pixel image\n", size);
            return 1;
        }
    }
    return 0;
}
