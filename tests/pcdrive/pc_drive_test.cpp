/*
 * Checks how drive texts such as C:\BACKUP\TEST.DAT become host paths that stay under one root
 * folder. The root is taken from CADDIS_DRIVE_C or else HOME, so the tests set the environment
 * before they call the library. MapPcPath works on the text alone, PcFileTarget also resolves
 * links in the folder part, and OpenFolder then takes the resolved folder.
 */
#include "pcdrive/pc_drive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_root.h"

namespace {

// The setting belongs to the whole process, so it is removed after each test to keep it from
// reaching later ones.
class PcDriveTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("CADDIS_DRIVE_C", "/srv/pc", 1); }
    void TearDown() override { unsetenv("CADDIS_DRIVE_C"); }
};

TEST_F(PcDriveTest, RootComesFromTheSettingElseHome) {
    EXPECT_EQ(pcdrive::DriveRoot(), "/srv/pc");
    // The root follows a change made between two calls, so it is not remembered from the first
    // one.
    unsetenv("CADDIS_DRIVE_C");
    setenv("HOME", "/home/operator", 1);
    EXPECT_EQ(pcdrive::DriveRoot(), "/home/operator");
}

TEST_F(PcDriveTest, MapsDriveTextsUnderTheRoot) {
    // The drive letter matches in either case and a closing backslash is dropped. Names that
    // merely begin with dots, such as .config or three dots, are ordinary names.
    const struct {
        const char* text;
        const char* host;
    } cases[] = {
        {"C:\\", "/srv/pc"},
        {"c:\\", "/srv/pc"},
        {"C:\\BACKUP\\", "/srv/pc/BACKUP"},
        {"C:\\BACKUP\\TEST.DAT", "/srv/pc/BACKUP/TEST.DAT"},
        {"C:\\.config\\x y", "/srv/pc/.config/x y"},
        {"C:\\...", "/srv/pc/..."},
    };
    for (const auto& c : cases) {
        const auto mapped = pcdrive::MapPcPath(c.text);
        ASSERT_TRUE(mapped.has_value()) << c.text;
        EXPECT_EQ(mapped->string(), c.host) << c.text;
    }
}

// A refused text gives no path at all, never a repaired one. C:\A\..\..\x is turned down for its
// dot-dot parts, and an empty part, as in C:\A\\B, is not collapsed.
TEST_F(PcDriveTest, RefusesAnythingThatCouldLeaveTheRoot) {
    const char* cases[] = {
        "",
        "C:",
        "C:/",
        "D:\\X",
        "C:\\..",
        "C:\\..\\etc",
        "C:\\A\\..\\..\\x",
        "C:\\.",
        "C:\\A\\\\B",
        "C:\\\\",
        "C:\\A/B",
        "C:\\/etc",
        "C:\\A\\B\\\\",
        "C:\\a\tb",
        "C:\\a:b",
        "C:\\a*",
        "\\\\server\\share",
    };
    for (const char* text : cases) EXPECT_FALSE(pcdrive::MapPcPath(text).has_value()) << text;
    // The explicit length of 6 keeps the zero byte and the b after it. A plain C string would end
    // at the zero and be tested as C:\a.
    EXPECT_FALSE(pcdrive::MapPcPath(std::string_view("C:\\a\0b", 6)).has_value());
}

// Links that lead inside the drive are followed; the file name itself is never resolved.
TEST(PcFileTarget, FollowsTheFoldersLinksOnlyInsideTheDrive) {
    namespace fs = std::filesystem;
    const caddis_test::TempRoot scratch;
    const fs::path temp = scratch.Path(), root = temp / "pc";
    fs::create_directories(root / "EXPORT");
    fs::create_directories(temp / "elsewhere");
    // LATEST leads to a folder inside the drive and AWAY to one outside it, while GOT.TXT is
    // itself a link that leads outside.
    fs::create_directory_symlink(root / "EXPORT", root / "LATEST");
    fs::create_directory_symlink(temp / "elsewhere", root / "AWAY");
    fs::create_symlink(temp / "elsewhere", root / "EXPORT" / "GOT.TXT");
    setenv("CADDIS_DRIVE_C", root.c_str(), 1);
    const struct {
        const char* text;
        const char* folder;
    } cases[] = {
        {"C:\\EXPORT\\GOT.TXT", "EXPORT"},  // a link as the name stays the name
        {"C:\\LATEST\\GOT.TXT", "EXPORT"},
        {"C:\\NEW\\GOT.TXT", "NEW"},  // missing: refused only when opened
        {"C:\\ROOT.TXT", "."},
        {"C:\\AWAY\\GOT.TXT", nullptr},
        {"C:\\EXPORT\\GOT.TXT\\X", nullptr},  // through the link at the name
        {"C:\\EXPORT\\", nullptr},
        {"C:\\..\\GOT.TXT", nullptr},
    };
    // The returned folder has its links resolved, and lexically_relative compares text only. The
    // root therefore needs the same form, or a temporary folder reached through a link would not
    // match.
    const fs::path canonical_root = fs::canonical(root);
    for (const auto& c : cases) {
        const auto target = pcdrive::PcFileTarget(c.text);
        // A null folder marks a text that must be refused.
        if (!c.folder) {
            EXPECT_FALSE(target) << c.text;
            continue;
        }
        ASSERT_TRUE(target) << c.text;
        EXPECT_EQ(target->folder.lexically_relative(canonical_root), fs::path(c.folder)) << c.text;
    }
    // Opening is a separate check: the resolved EXPORT opens, the missing NEW does not, and an
    // existing folder outside the drive is refused.
    EXPECT_TRUE(pcdrive::OpenFolder(pcdrive::PcFileTarget("C:\\LATEST\\X")->folder));
    EXPECT_FALSE(pcdrive::OpenFolder(pcdrive::PcFileTarget("C:\\NEW\\X")->folder));
    EXPECT_FALSE(pcdrive::OpenFolder(temp / "elsewhere"));
    unsetenv("CADDIS_DRIVE_C");
}

}  // namespace
