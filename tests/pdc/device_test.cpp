/*
 * Exercises the simulated device directly, without a link, on a temporary folder whose subfolders
 * C and D serve as its drives. Tests place files there through the host file system and then check
 * the status that the device returns for paths written in the drive's own form. A new file goes
 * through BeginFile and then Commit on the object it hands out. Formatting, the clock and the
 * firmware version are state of the device, so the order of calls within a test matters.
 */
#include "pdc/device.h"

#include <gtest/gtest.h>

#include "protocol/firmware_image.h"
#include "tests/support/temp_root.h"

namespace pdc {
namespace {

namespace fs = std::filesystem;
using caddis_test::TempRoot;
using caddis_test::WriteText;

class DeviceTest : public ::testing::Test {
protected:
    // Has to be declared before the device, which is built from its path. Members are destroyed in
    // reverse order, so the device also goes before its folder.
    TempRoot temp;
    Device device{temp.Path(), Identity{}};

    void Stage(const std::vector<std::uint8_t>& image) {
        // The stream is a temporary that closes at the end of the statement, so the whole image is
        // on disk before an upgrade reads it. Opening it also replaces any image staged earlier.
        std::ofstream(temp.Path() / "C" / "FIRMWARE.BIN", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
};

TEST_F(DeviceTest, ServesDrivesFromTheirFoldersCreatedWhenMissing) {
    EXPECT_TRUE(fs::is_directory(temp.Path() / "C"));
    EXPECT_TRUE(fs::is_directory(temp.Path() / "D"));
    WriteText(temp.Path() / "D" / "DATA" / "TEST.DAT", "d");
    // Lower-case paths find files stored with upper-case names, and the same path on the other
    // drive does not.
    EXPECT_EQ(device.FileExists("d:\\data\\test.dat"), Status::Ok);
    EXPECT_EQ(device.FileExists("c:\\data\\test.dat"), Status::NotFound);
    EXPECT_EQ(device.DirectoryExists("d:\\data"), Status::Ok);
}

TEST_F(DeviceTest, PathsThatAreNotEightDotThreeOrLeaveTheDriveAreInvalid) {
    // The file sits beside the drive folders, one level above each drive root, where a path that
    // climbed out would find it. DeleteFile is among the calls tried, so the last check shows that
    // it survived them.
    WriteText(temp.Path() / "SECRET.TXT", "outside the drives");
    const char* paths[] = {"C:\\..\\SECRET.TXT",
                           "C:\\DATA\\..\\..\\SECRET.TXT",
                           "C:/..",
                           "E:\\",
                           "\\SECRET.TXT",
                           "C:\\LONGFILENAME.TXT",
                           "C:\\A\x01",
                           "C:\\.\\SECRET.TXT",
                           "C:\\\\SECRET.TXT",
                           "C:\\A/../B"};
    std::vector<Entry> entries;
    for (const char* path : paths) {
        EXPECT_EQ(device.FileExists(path), Status::InvalidPath) << path;
        EXPECT_EQ(device.List(path, entries), Status::InvalidPath) << path;
        EXPECT_EQ(device.DeleteFile(path), Status::InvalidPath) << path;
    }
    std::unique_ptr<IncomingFile> incoming;
    for (const char* path : {"C:\\..\\A.DAT", "C:\\..", "C:\\", "C:\\DATA\\"})
        EXPECT_EQ(device.BeginFile(path, 1, nullptr, incoming), Status::InvalidPath) << path;
    EXPECT_TRUE(fs::exists(temp.Path() / "SECRET.TXT"));
}

TEST_F(DeviceTest, FormatEmptiesOneDrive) {
    WriteText(temp.Path() / "C" / "KEEP.DAT", "c");
    WriteText(temp.Path() / "D" / "LOG" / "A.LOG", "a");
    EXPECT_EQ(device.Format('E'), Status::InvalidPath);
    EXPECT_EQ(device.Format('D'), Status::Ok);
    EXPECT_TRUE(fs::is_empty(temp.Path() / "D"));
    EXPECT_EQ(device.FileExists("C:\\KEEP.DAT"), Status::Ok);
}

TEST_F(DeviceTest, RefusesAFileTheDriveHasNoRoomFor) {
    std::unique_ptr<IncomingFile> incoming;
    // Well beyond the free space: other programs on the same disk move it while this runs.
    constexpr std::uint64_t kMargin = 1ull << 30;
    // The size is given when the file is begun, so lack of room is reported before any data
    // arrives and no incoming file is handed out.
    EXPECT_EQ(device.BeginFile("C:\\BIG.DAT", device.Info().c.free + kMargin, nullptr, incoming),
              Status::DiskFull);
    EXPECT_EQ(incoming, nullptr);
}

TEST(DeviceStart, UnformattedDriveAnswersUnformattedUntilFormatted) {
    TempRoot temp;
    // The two flags say whether C and D start out formatted; here only D is not.
    Device device(temp.Path(), Identity{}, true, false);
    std::vector<Entry> entries;
    EXPECT_EQ(device.List("C:\\", entries), Status::Ok);
    EXPECT_EQ(device.List("d:\\", entries), Status::Unformatted);
    EXPECT_EQ(device.Defragment('D'), Status::Unformatted);
    // An unformatted drive reports no free space, whatever room the host disk has. Formatting ends
    // that state for listing, defragmenting and free space alike.
    EXPECT_EQ(device.Info().d.free, 0u);
    ASSERT_EQ(device.Format('D'), Status::Ok);
    EXPECT_EQ(device.List("d:\\", entries), Status::Ok);
    EXPECT_EQ(device.Defragment('D'), Status::Ok);
    EXPECT_GT(device.Info().d.free, 0u);
}

TEST_F(DeviceTest, DefragmentsFormattedDrives) {
    EXPECT_EQ(device.Defragment('D'), Status::Ok);
    EXPECT_EQ(device.Defragment('c'), Status::Ok);
    EXPECT_EQ(device.Defragment('X'), Status::InvalidPath);
}

// Which drive an unformatted answer names comes from the path; a path that names no drive of
// the PDC names none (it used to be taken for C:).
TEST(DeviceStart, TheDriveOfAPathIsItsOwnOrNone) {
    EXPECT_EQ(Device::DriveOf("d:\\data\\a.dat"), 'D');
    EXPECT_EQ(Device::DriveOf("C:\\"), 'C');
    for (const char* invalid : {"", "X:\\A.DAT", "E:\\", "D", "D:DATA", "d:\\not an 8.3 name"})
        EXPECT_EQ(Device::DriveOf(invalid), std::nullopt) << invalid;
}

// Goes through the three outcomes in order: nothing staged, a staged image that is refused, and
// one that is installed.
TEST_F(DeviceTest, FirmwareUpgradeInstallsOnlyAGoodStagedImage) {
    EXPECT_EQ(device.UpgradeFirmware(), Status::NoFirmware);
    const std::vector<std::uint8_t> payload(70000, 0x5a);
    const auto image = proto::MakeFirmwareFile("2.5", payload);
    auto corrupt = image;
    // One flipped bit is enough for a refusal. The next two variants are one byte short and one
    // byte long, so the length has to match exactly too.
    corrupt.back() ^= 1;
    auto truncated = image;
    truncated.resize(truncated.size() - 1);
    auto longer = image;
    longer.push_back(0);
    auto bad_magic = image;
    bad_magic[0] = 'X';
    for (const auto& bad : {corrupt, truncated, longer, bad_magic, std::vector<std::uint8_t>(5, 0),
                            proto::MakeFirmwareFile("", payload)}) {
        Stage(bad);
        EXPECT_EQ(device.UpgradeFirmware(), Status::BadFirmware);
        // A refused image leaves the running version as it was, and an image with an empty version
        // text is refused like a damaged one.
        EXPECT_EQ(device.Info().firmware_version, "1.0");
    }
    Stage(image);
    EXPECT_EQ(device.UpgradeFirmware(), Status::Ok);
    EXPECT_EQ(device.Info().firmware_version, "2.5");
    EXPECT_EQ(device.FileExists("C:\\FIRMWARE.BIN"), Status::NotFound) << "installed image goes";
    // Installing removed the staged file, so a second upgrade finds nothing and cannot install the
    // same image twice.
    EXPECT_EQ(device.UpgradeFirmware(), Status::NoFirmware);
}

TEST(DeviceStart, FirmwareNeedsAFormattedDriveC) {
    TempRoot temp;
    // The file exists before the device starts, yet an unformatted C hides it. The answer is
    // NoFirmware, not Unformatted or BadFirmware.
    WriteText(temp.Path() / "C" / "FIRMWARE.BIN", "anything");
    Device device(temp.Path(), Identity{}, false, true);
    EXPECT_EQ(device.UpgradeFirmware(), Status::NoFirmware);
}

TEST_F(DeviceTest, SetClockShowsInInfoAndInFilesWrittenAfter) {
    const auto then = Clock::time_point{} + std::chrono::hours(24 * 365 * 20);  // 1990
    device.SetClock(then);
    // The device clock runs on from the time it was set to, so the test allows a minute instead of
    // asking for equality.
    EXPECT_LT(device.Info().clock - then, std::chrono::minutes(1));
    std::unique_ptr<IncomingFile> incoming;
    ASSERT_EQ(device.BeginFile("C:\\NEW.DAT", 0, nullptr, incoming), Status::Ok);
    // The file was begun with size 0 and can be committed at once. Commit takes the modification
    // time from its caller, and passing the device's Now() is what carries the set clock into the
    // listing.
    ASSERT_EQ(incoming->Commit(device.Now()), Status::Ok);
    std::vector<Entry> entries;
    ASSERT_EQ(device.List("C:\\", entries), Status::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_LT(entries[0].modified - then, std::chrono::minutes(1));
}

TEST_F(DeviceTest, InfoCarriesIdentityAndFreeSpace) {
    const auto info = device.Info();
    // The default Identity supplies the model and serial number expected here.
    EXPECT_EQ(info.model, "PDCSIM");
    EXPECT_EQ(info.serial_number, "PDC0001");
    EXPECT_GT(info.c.free, 0u);
    EXPECT_GE(info.c.total, info.c.free);
    EXPECT_LT(info.clock - Clock::now(), std::chrono::minutes(1));
}

}  // namespace
}  // namespace pdc
