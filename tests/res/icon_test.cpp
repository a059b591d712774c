// The icon: nine images (48, 32 and 16 pixels at 4, 8 and 24 bits per pixel, each with its
// mask) in the .ico, three PNG images for the toolkit, all carried as a Qt resource and all
// exactly what the committed drawing tool makes.
#include "res/icon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "res/resource.h"
#include "tests/support/temp_root.h"
#include "tests/support/build_paths.h"

namespace {

// A file that cannot be opened reads as an empty string, with no error. The comparison with the
// committed files therefore first requires the fresh file to be non-empty, or two missing files
// would pass as equal.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The length comes from the array, so zero bytes inside the binary data are kept. A resource that
// does not open gives an empty string, as ReadFile does.
std::string ReadResource(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Reads a little-endian number from its last byte down: the bytes 30 00 (hex) at width 2 give 0,
// then 0x30, so 48. The cast to an unsigned byte stops values above 0x7F from spreading their
// sign, and at() throws on a truncated file instead of reading past it.
std::uint32_t Le(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

// Bitmap rows are padded to whole 32-bit words: 16 pixels at 1 bit round up from 2 bytes to 4.
int RowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

TEST(Icon, IcoHoldsNineImagesWithTheirMasksInOrder) {
    const std::string ico = ReadResource(res::IconFilePath(IDR_MAINFRAME));
    ASSERT_FALSE(ico.empty());
    EXPECT_EQ(Le(ico, 0, 2), 0u);
    EXPECT_EQ(Le(ico, 2, 2), 1u);  // an icon
    ASSERT_EQ(Le(ico, 4, 2), 9u);
    const int sizes[] = {48, 32, 16};
    const int depths[] = {4, 8, 24};
    // The first image follows the 6-byte header and nine 16-byte entries, at 150.
    std::size_t expected_offset = 6 + 9 * 16;
    for (int i = 0; i < 9; ++i) {
        // The size changes fastest: entry 5 is 16 pixels at 8 bits.
        const int size = sizes[i % 3];
        const int bits = depths[i / 3];
        const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        EXPECT_EQ(Le(ico, entry, 1), static_cast<std::uint32_t>(size)) << i;
        EXPECT_EQ(Le(ico, entry + 1, 1), static_cast<std::uint32_t>(size)) << i;
        // The colour count has one byte, so 256 colours are written as 0, as is an image without a
        // palette.
        EXPECT_EQ(Le(ico, entry + 2, 1), bits == 4 ? 16u : 0u) << i;
        EXPECT_EQ(Le(ico, entry + 4, 2), 1u) << i;
        EXPECT_EQ(Le(ico, entry + 6, 2), static_cast<std::uint32_t>(bits)) << i;
        const std::uint32_t length = Le(ico, entry + 8, 4);
        const std::uint32_t offset = Le(ico, entry + 12, 4);
        EXPECT_EQ(offset, expected_offset) << i;
        const std::size_t palette = bits == 4 ? 16 : bits == 8 ? 256 : 0;
        // Header, palette, then colour and mask rows: 48 pixels at 4 bits take 40 + 64 + (24 + 8)
        // * 48 = 1640 bytes.
        EXPECT_EQ(length,
                  40 + palette * 4 +
                      static_cast<std::size_t>((RowBytes(size, bits) + RowBytes(size, 1)) * size))
            << i;
        EXPECT_EQ(Le(ico, offset, 4), 40u) << i;
        EXPECT_EQ(Le(ico, offset + 4, 4), static_cast<std::uint32_t>(size)) << i;
        EXPECT_EQ(Le(ico, offset + 8, 4), static_cast<std::uint32_t>(2 * size))
            << i;  // colour and mask
        EXPECT_EQ(Le(ico, offset + 14, 2), static_cast<std::uint32_t>(bits)) << i;
        expected_offset = offset + length;
    }
    // With each offset checked against the previous end, this leaves no gap between images and no
    // bytes after the last.
    EXPECT_EQ(expected_offset, ico.size());
}

TEST(Icon, ToolkitImagesLoadAtTheirSizes) {
    const std::vector<std::string> paths = res::IconImagePaths(IDR_MAINFRAME);
    ASSERT_EQ(paths.size(), 3u);
    const int sizes[] = {48, 32, 16};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const QImage image(QString::fromStdString(paths[i]));
        EXPECT_EQ(image.size(), QSize(sizes[i], sizes[i])) << paths[i];
        EXPECT_TRUE(image.hasAlphaChannel()) << paths[i];
    }
    EXPECT_TRUE(res::IconImagePaths(4242).empty());
}

TEST(Icon, CommittedFilesAreWhatTheDrawingToolMakes) {
    namespace fs = std::filesystem;
    const caddis_test::TempRoot temp;
    const fs::path& out = temp.Path();
    ASSERT_EQ(std::system((caddis_test::BuildPath("MAKE_ICON") + " " + out.string()).c_str()), 0);
    for (const char* name : {"caddis.ico", "caddis-48.png", "caddis-32.png", "caddis-16.png"}) {
        const std::string fresh = ReadFile((out / name).string());
        EXPECT_FALSE(fresh.empty()) << name;
        EXPECT_EQ(fresh,
                  ReadFile(caddis_test::BuildPath("CADDIS_SOURCE_DIR") + "/res/icon/" + name))
            << name;
        // The fresh file is compared with the resource too, so a program built with an outdated
        // icon fails even when the source tree is right.
        EXPECT_EQ(fresh, ReadResource(std::string(":/caddis/icon/") + name)) << name;
    }
}

}  // namespace
