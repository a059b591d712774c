/*
 * Checks a Drive against a real host folder: the tests lay out files and links with plain
 * filesystem calls, act through the Drive, then look at the host folder again. Folders and files
 * are named by lists of components, the empty list being the drive's root, and results come back
 * as a Status with data in out parameters. Writing goes through an IncomingFile, which BeginFile
 * hands out and Write fills; Commit then makes it visible, while destroying it uncommitted drops
 * it. Several tests also keep a second folder outside the drive, to show that links in the drive
 * give no way to it.
 */
#include "pdc/drive.h"

#include <gtest/gtest.h>

#include "hostfs/temporary_name.h"
#include "tests/support/ended_process.h"
#include "tests/support/temp_root.h"

namespace pdc {
namespace {

namespace fs = std::filesystem;
using caddis_test::EndedProcessId;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;

// Keeps the order of the entries, so comparing the result checks the listing's sorting as well as
// its contents.
std::vector<std::string> Names(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

// The span points into text and owns nothing. A temporary, as in Write(Bytes("half")), lives to
// the end of the full expression, which covers the call; a span stored for later would dangle.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Members are built in the order declared, and each test gets a new set: root needs temp, and
// drive needs root, so this order must stay.
class DriveTest : public ::testing::Test {
protected:
    TempRoot temp;
    TempRoot outside;  // beside the drive's folder: nothing may ever change here
    fs::path root = temp.Path() / "C";
    // The last argument says whether the drive starts out formatted; with false, calls answer
    // Unformatted until Format has run.
    Drive drive{'C', root, true};
};

TEST_F(DriveTest, ListsEightDotThreeEntriesInUpperCaseAndNameOrder) {
    WriteText(root / "zeta.txt", "12345");
    WriteText(root / "Data" / "TEST.DAT", "x");
    // Neither this name nor .hidden fits 8.3: one has spaces and too long a base, the other has no
    // base at all. List passes over them without failing.
    WriteText(root / "not an 8.3 name.txt", "hidden");
    WriteText(root / ".hidden", "hidden");
    std::vector<Entry> entries;
    ASSERT_EQ(drive.List({}, entries), Status::Ok);
    // zeta.txt was written first, so this order comes from List and not from the order of
    // creation.
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"DATA", "ZETA.TXT"}));
    EXPECT_TRUE(entries[0].directory);
    EXPECT_FALSE(entries[1].directory);
    EXPECT_EQ(entries[1].size, 5u);
}

TEST_F(DriveTest, FindsNamesWithoutRegardToCase) {
    WriteText(root / "data" / "Test.Dat", "x");
    EXPECT_EQ(drive.FileExists({"DATA", "TEST.DAT"}), Status::Ok);
    EXPECT_EQ(drive.DirectoryExists({"DATA"}), Status::Ok);
    EXPECT_EQ(drive.DirectoryExists({}), Status::Ok);
    // A name that is there but of the other kind gives WrongKind, kept apart from NotFound for a
    // name that is not there.
    EXPECT_EQ(drive.FileExists({"DATA"}), Status::WrongKind);
    EXPECT_EQ(drive.DirectoryExists({"DATA", "TEST.DAT"}), Status::WrongKind);
    EXPECT_EQ(drive.FileExists({"DATA", "NONE.DAT"}), Status::NotFound);
    EXPECT_EQ(drive.DirectoryExists({"NONE"}), Status::NotFound);
    std::vector<Entry> entries;
    EXPECT_EQ(drive.List({"DATA", "TEST.DAT"}, entries), Status::WrongKind);
}

TEST_F(DriveTest, SymbolicLinksLeadNowhere) {
    WriteText(outside.Path() / "SECRET.TXT", "secret");
    // The links need their parent folder to exist, and this test has written nothing into root
    // yet; an existing folder is no error.
    fs::create_directories(root);
    fs::create_directory_symlink(outside.Path(), root / "OUT");
    fs::create_symlink(outside.Path() / "SECRET.TXT", root / "SECRET.TXT");
    std::vector<Entry> entries;
    ASSERT_EQ(drive.List({}, entries), Status::Ok);
    EXPECT_TRUE(entries.empty());
    // Here the link is a folder on the way, below it is the file itself. Both answer NotFound, as
    // if the name were not there.
    EXPECT_EQ(drive.FileExists({"OUT", "SECRET.TXT"}), Status::NotFound);
    std::ifstream in;
    std::uint64_t size = 0;
    EXPECT_EQ(drive.OpenFile({"SECRET.TXT"}, in, size), Status::NotFound);
    EXPECT_EQ(drive.DeleteFile({"SECRET.TXT"}), Status::NotFound);
    EXPECT_TRUE(fs::exists(outside.Path() / "SECRET.TXT"));
}

TEST_F(DriveTest, UnformattedDriveShowsNothingUntilFormatted) {
    WriteText(root / "OLD.DAT", "old");
    // A second Drive over the same folder, since the fixture's own one is already formatted.
    Drive unformatted('C', root, false);
    std::vector<Entry> entries;
    EXPECT_EQ(unformatted.List({}, entries), Status::Unformatted);
    EXPECT_EQ(unformatted.FileExists({"OLD.DAT"}), Status::Unformatted);
    EXPECT_EQ(unformatted.DirectoryExists({}), Status::Unformatted);
    std::unique_ptr<IncomingFile> incoming;
    EXPECT_EQ(unformatted.BeginFile({}, "NEW.DAT", nullptr, incoming), Status::Unformatted);
    ASSERT_EQ(unformatted.Format(), Status::Ok);
    EXPECT_TRUE(unformatted.Formatted());
    ASSERT_EQ(unformatted.List({}, entries), Status::Ok);
    // OLD.DAT does not come to light: Format empties the drive as well as ending the Unformatted
    // state.
    EXPECT_TRUE(entries.empty());
}

TEST_F(DriveTest, FormatEmptiesTheDriveButNotWhatLinksPointTo) {
    WriteText(outside.Path() / "KEEP.TXT", "keep");
    WriteText(root / "DATA" / "A.DAT", "a");
    WriteText(root / "B.DAT", "b");
    // A removal that followed this link would delete KEEP.TXT; Format has to remove the link
    // itself.
    fs::create_directory_symlink(outside.Path(), root / "LINK");
    ASSERT_EQ(drive.Format(), Status::Ok);
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(ReadText(outside.Path() / "KEEP.TXT"), "keep");
}

TEST_F(DriveTest, IncomingFileAppearsOnlyWhenCommitted) {
    WriteText(root / "DATA" / "TEST.DAT", "older");
    std::unique_ptr<IncomingFile> incoming;
    // The null pointer means a fresh transfer, not the continuation of a part. The lower-case name
    // still finds TEST.DAT as the file to replace.
    ASSERT_EQ(drive.BeginFile({"DATA"}, "test.dat", nullptr, incoming), Status::Ok);
    ASSERT_TRUE(incoming->Write(Bytes("newer contents")));
    std::vector<Entry> entries;
    ASSERT_EQ(drive.List({"DATA"}, entries), Status::Ok);
    EXPECT_EQ(Names(entries), std::vector<std::string>{"TEST.DAT"}) << "temporary is hidden";
    EXPECT_EQ(ReadText(root / "DATA" / "TEST.DAT"), "older");
    // Commit gives the file this time instead of the time of writing: 24 * 365 * 40 = 350,400
    // hours after the clock's epoch.
    const auto stamp = Clock::time_point{} + std::chrono::hours(24 * 365 * 40);
    ASSERT_EQ(incoming->Commit(stamp), Status::Ok);
    // Destroying the object drops only what was not committed, so the new contents must survive
    // this.
    incoming.reset();
    EXPECT_EQ(ReadText(root / "DATA" / "TEST.DAT"), "newer contents");
    ASSERT_EQ(drive.List({"DATA"}, entries), Status::Ok);
    ASSERT_EQ(entries.size(), 1u);
    // Compared in whole seconds, so that fractions lost on the way through the file system do not
    // matter.
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(entries[0].modified),
              std::chrono::floor<std::chrono::seconds>(stamp));
    // Counts the host's own entries, because List hides temporaries and could not show one left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "DATA"), fs::directory_iterator()), 1);
}

TEST_F(DriveTest, DroppedIncomingFileLeavesTheOlderFileIntact) {
    WriteText(root / "TEST.DAT", "older");
    std::unique_ptr<IncomingFile> incoming;
    ASSERT_EQ(drive.BeginFile({}, "TEST.DAT", nullptr, incoming), Status::Ok);
    ASSERT_TRUE(incoming->Write(Bytes("half")));
    // Destruction without Commit is how a broken transfer ends: the temporary goes and the older
    // file was never touched.
    incoming.reset();
    EXPECT_EQ(ReadText(root / "TEST.DAT"), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(DriveTest, StartRemovesTemporariesAKilledEmulatorLeft) {
    // The process id in a temporary's name decides its fate: a process that has ended can no
    // longer finish the file, a running one may.
    const std::string left = "-" + std::to_string(EndedProcessId()) + "-0123456789abcdef";
    const std::string live = "-" + std::to_string(::getpid()) + "-0123456789abcdef";
    WriteText(root / "DATA" / (".TEST.DAT.pdcsim" + left), "half");
    // The link dangles until KEEP.TXT is written on the next line; creating a link does not need
    // its target.
    fs::create_symlink(outside.Path() / "KEEP.TXT", root / (".A.pdcsim" + left));
    WriteText(outside.Path() / "KEEP.TXT", "keep");
    // Three names that must stay: a temporary of a running process (this test), one with another
    // program's tag, and one of a different pattern.
    const std::string kept[] = {".B.pdcsim" + live, ".C.caddis" + left, ".notes.part"};
    for (const auto& name : kept) WriteText(root / name, "someone's");
    // The clean-up is part of construction and reaches subfolders. The fixture's drive was built
    // before these files existed, so it takes a new Drive to see them.
    Drive restarted('C', root, true);
    EXPECT_FALSE(fs::exists(root / "DATA" / (".TEST.DAT.pdcsim" + left)));
    // symlink_status looks at the link itself, where exists would follow it to KEEP.TXT.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(root / (".A.pdcsim" + left))));
    EXPECT_EQ(ReadText(outside.Path() / "KEEP.TXT"), "keep");
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(root / name)) << name;
}

// On a host folder that ignores case, "test.dat" and "TEST.DAT" are one entry: a replacement
// must be one rename onto the spelling already there, never a second name and a removal.
TEST_F(DriveTest, ReplacementKeepsTheHostSpellingOfTheFileItReplaces) {
    WriteText(root / "test.dat", "older");
    std::unique_ptr<IncomingFile> incoming;
    // Three spellings meet here: test.dat on the host, Test.Dat in the request and TEST.DAT in the
    // listing.
    ASSERT_EQ(drive.BeginFile({}, "Test.Dat", nullptr, incoming), Status::Ok);
    ASSERT_TRUE(incoming->Write(Bytes("newer")));
    ASSERT_EQ(incoming->Commit(Clock::now()), Status::Ok);
    EXPECT_EQ(ReadText(root / "test.dat"), "newer");
    // On a host that minds case, a commit under any other spelling would leave two entries.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
    std::vector<Entry> entries;
    ASSERT_EQ(drive.List({}, entries), Status::Ok);
    EXPECT_EQ(Names(entries), std::vector<std::string>{"TEST.DAT"});
}

// Links planted at every name the drive writes: none is written through, nothing outside the
// drive's folder changes.
TEST_F(DriveTest, PlantedLinksNeverLeadAWriteOutOfTheDrive) {
    const fs::path victim = outside.Path() / "VICTIM.TXT";
    WriteText(victim, "outside");
    fs::create_directories(root / "DATA");
    fs::create_symlink(victim, root / "DATA" / "NEW.DAT");                // at a final name
    fs::create_directory_symlink(outside.Path(), root / "DATA" / "SUB");  // as a folder
    std::unique_ptr<IncomingFile> incoming;
    // A link at the final name does not block the transfer: Commit puts a regular file in the
    // link's place, and the link's target stays as it was.
    ASSERT_EQ(drive.BeginFile({"DATA"}, "NEW.DAT", nullptr, incoming), Status::Ok);
    ASSERT_TRUE(incoming->Write(Bytes("transferred")));
    ASSERT_EQ(incoming->Commit(Clock::now()), Status::Ok);
    EXPECT_EQ(drive.BeginFile({"DATA", "SUB"}, "X.DAT", nullptr, incoming), Status::NotFound);
    EXPECT_EQ(ReadText(root / "DATA" / "NEW.DAT"), "transferred");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(root / "DATA" / "NEW.DAT")));
    EXPECT_EQ(ReadText(victim), "outside");
    // VICTIM.TXT alone remains, so neither X.DAT nor a temporary was made through the linked
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()), 1);
}

// A hard link planted as the part a cut PUT left holds nothing for the host, and a PUT that
// claims to continue it is refused without a byte written through it.
TEST_F(DriveTest, APartWithASecondNameIsNeitherHeldNorContinued) {
    const fs::path victim = outside.Path() / "VICTIM.TXT";
    WriteText(victim, "first part");
    fs::create_directories(root / "DATA");
    const proto::ResumePoint source{7, 200, {2026, 12, 16, 10, 11, 12}, 0, 0};
    // PartialName builds the name from the target, the tag and the source's place, size and time,
    // so the link sits just where the drive looks for a part of this source. Both names share one
    // file: a write to the part would change VICTIM.TXT.
    fs::create_hard_link(
        victim, root / "DATA" /
                    hostfs::PartialName("NEW.DAT", "pdcsim",
                                        {source.place, source.size, source.modified.Digits()}));
    // Both start at 1 so that the zeros below prove HeldPart set them.
    std::uint64_t held = 1;
    std::uint32_t crc = 1;
    ASSERT_EQ(drive.HeldPart({"DATA"}, "NEW.DAT", source, held, crc), Status::Ok);
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(crc, 0u);
    proto::ResumePoint from = source;
    // The claim fits the contents, 10 bytes with the right CRC, so the refusal cannot come from a
    // wrong length or checksum.
    from.held = 10;
    from.held_crc = proto::Crc32(Bytes("first part"));
    std::unique_ptr<IncomingFile> incoming;
    EXPECT_EQ(drive.BeginFile({"DATA"}, "NEW.DAT", &from, incoming), Status::Changed);
    EXPECT_EQ(ReadText(victim), "first part");
}

TEST_F(DriveTest, IncomingFileRefusesBadNamesAndMissingOrWrongTargets) {
    WriteText(root / "DATA" / "SUB" / "X.DAT", "x");
    std::unique_ptr<IncomingFile> incoming;
    EXPECT_EQ(drive.BeginFile({}, "..", nullptr, incoming), Status::InvalidPath);
    EXPECT_EQ(drive.BeginFile({}, "A/B", nullptr, incoming), Status::InvalidPath);
    // The base has ten characters where eight are allowed.
    EXPECT_EQ(drive.BeginFile({}, "LONGNAME99.TXT", nullptr, incoming), Status::InvalidPath);
    EXPECT_EQ(drive.BeginFile({"NONE"}, "A.DAT", nullptr, incoming), Status::NotFound);
    EXPECT_EQ(drive.BeginFile({"DATA", "SUB", "X.DAT"}, "A.DAT", nullptr, incoming),
              Status::WrongKind);
    // The name matches the folder SUB without regard to case, and a file may not replace a folder.
    EXPECT_EQ(drive.BeginFile({"DATA"}, "sub", nullptr, incoming), Status::WrongKind);
    // It was null at the start, and no refused call has set it.
    EXPECT_EQ(incoming, nullptr);
}

TEST_F(DriveTest, DeletesFilesOnly) {
    WriteText(root / "DATA" / "A.DAT", "a");
    EXPECT_EQ(drive.DeleteFile({"DATA"}), Status::WrongKind);
    EXPECT_EQ(drive.DeleteFile({"DATA", "A.DAT"}), Status::Ok);
    EXPECT_FALSE(fs::exists(root / "DATA" / "A.DAT"));
    // Deleting a second time is reported, not passed over as done.
    EXPECT_EQ(drive.DeleteFile({"DATA", "A.DAT"}), Status::NotFound);
}

TEST_F(DriveTest, OpensFilesWithTheirSize) {
    WriteText(root / "A.DAT", std::string(1000, 'q'));
    std::ifstream in;
    std::uint64_t size = 0;
    ASSERT_EQ(drive.OpenFile({"A.DAT"}, in, size), Status::Ok);
    EXPECT_EQ(size, 1000u);
    EXPECT_TRUE(in.good());
}

}  // namespace
}  // namespace pdc
