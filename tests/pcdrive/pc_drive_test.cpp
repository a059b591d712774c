#include "pc_drive.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class PcDriveTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("CADDIS_DRIVE_C", "/srv/pc", 1); }
    void TearDown() override { unsetenv("CADDIS_DRIVE_C"); }
};

TEST_F(PcDriveTest, RootComesFromTheSettingElseHome) {
    EXPECT_EQ(pcdrive::DriveRoot(), "/srv/pc");
    unsetenv("CADDIS_DRIVE_C");
    setenv("HOME", "/home/operator", 1);
    EXPECT_EQ(pcdrive::DriveRoot(), "/home/operator");
}

TEST_F(PcDriveTest, MapsDriveTextsUnderTheRoot) {
    const struct { const char* text; const char* host; } cases[] = {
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

TEST_F(PcDriveTest, RefusesAnythingThatCouldLeaveTheRoot) {
    const char* cases[] = {
        "", "C:", "C:/", "D:\\X", "C:\\..", "C:\\..\\etc", "C:\\A\\..\\..\\x", "C:\\.",
        "C:\\A\\\\B", "C:\\\\", "C:\\A/B", "C:\\/etc", "C:\\A\\B\\\\", "C:\\a\tb", "C:\\a:b",
        "C:\\a*", "\\\\server\\share",
    };
    for (const char* text : cases) EXPECT_FALSE(pcdrive::MapPcPath(text).has_value()) << text;
    EXPECT_FALSE(pcdrive::MapPcPath(std::string_view("C:\\a\0b", 6)).has_value());
}

}  // namespace
