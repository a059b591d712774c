// What a cut transfer leaves to be continued: named for its source, taken by one writer only,
// continued or started afresh, kept only when asked, and gone once the file is whole or a
// week has passed without it being continued.
#include "hostfs/file_digest.h"
#include "hostfs/replacing_file.h"
#include "hostfs/temporary_name.h"

#include <gtest/gtest.h>

#include "tests/support/made.h"
#include "tests/support/planted_part.h"
#include "tests/support/temp_root.h"

#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using caddis_test::EntryAt;
using caddis_test::Names;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;

// The span points into the string and copies nothing, so the string must outlive it. A literal
// passed straight into a call makes a temporary string that lasts until that statement ends.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const hostfs::PartOf kSource{0x1234abcd, 3000, "20261216101112"};

TEST(PartialFile, ItsNameSaysWhatItIsPartOf) {
    const std::string name = hostfs::PartialName("LOG.TXT", "caddis", kSource);
    EXPECT_EQ(name, ".LOG.TXT.caddis-part-1234abcd-3000-20261216101112");
    // Reading a name back needs the final name and the tag it was made with. With either one wrong
    // the result is empty, even for LOG.TX, one letter short.
    EXPECT_EQ(hostfs::PartialOf(name, "LOG.TXT", "caddis"), kSource);
    EXPECT_FALSE(hostfs::PartialOf(name, "LOG.TX", "caddis"));
    EXPECT_FALSE(hostfs::PartialOf(name, "LOG.TXT", "pdcsim"));
    EXPECT_EQ(hostfs::TemporaryOwner(name, "caddis"), 0) << "never taken for a temporary";
    // Each of these breaks one field: seven hexadecimal digits where eight are due, a letter in
    // the size, thirteen digits of time, and no time at all. None may be read as a part with a
    // guessed value.
    for (const char* bad :
         {".LOG.TXT.caddis-part-1234abc-3000-20261216101112",
          ".LOG.TXT.caddis-part-1234abcd-3x00-20261216101112",
          ".LOG.TXT.caddis-part-1234abcd-3000-2026121610111", ".LOG.TXT.caddis-part-1234abcd-3000"})
        EXPECT_FALSE(hostfs::PartialOf(bad, "LOG.TXT", "caddis")) << bad;
}

TEST(PartialFile, KeptOnlyWhenAskedAndContinuedByOneWriter) {
    TempRoot temp;
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", kSource);
    {
        // The inner braces matter: the file is dropped, uncommitted, at the closing one, and only
        // then does the folder show what becomes of its temporary.
        auto file = caddis_test::Made(hostfs::ReplacingFile::Create(
            *hostfs::Directory::Open(temp.Path()), "LOG.TXT", "caddis"));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Write(Bytes("first part")));
    }
    EXPECT_TRUE(Names(temp.Path()).empty()) << "not asked to keep it";
    {
        auto file = caddis_test::Made(hostfs::ReplacingFile::Create(
            *hostfs::Directory::Open(temp.Path()), "LOG.TXT", "caddis"));
        ASSERT_TRUE(file->Write(Bytes("first part")));
        file->Keep(partial);
    }
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{partial});
    // The search takes the final name, the tag and the place but neither size nor time, so a part
    // can be found before those are known.
    EXPECT_EQ(hostfs::FindPartials(*hostfs::Directory::Open(temp.Path()), "LOG.TXT", "caddis",
                                   kSource.place),
              std::vector<std::string>{partial});

    auto dir = *hostfs::Directory::Open(temp.Path());
    // Each Resume is given a duplicate, which leaves dir itself usable for the next attempt. The
    // second attempt comes while the first writer is still alive, since the rule concerns two at
    // once.
    auto resumed = caddis_test::Made(
        hostfs::ReplacingFile::Resume(dir.Duplicate(), "LOG.TXT", partial, "caddis"));
    ASSERT_TRUE(resumed);
    EXPECT_FALSE(hostfs::ReplacingFile::Resume(dir.Duplicate(), "LOG.TXT", partial, "caddis"))
        << "a second writer finds it gone";
    // The count and the checksum take in what was held before: the 10 bytes of "first part" came
    // from the earlier writer, yet this object reports them as written.
    EXPECT_EQ(resumed->Written(), 10u);
    const std::string first = "first part";
    EXPECT_EQ(caddis_test::Made(resumed->WrittenCrc()), crc32(0, Bytes(first).data(), 10));
    ASSERT_TRUE(resumed->Write(Bytes(", the rest")));
    // Another part of the same file, from elsewhere: no use once the file is whole.
    WriteText(temp.Path() / hostfs::PartialName("LOG.TXT", "caddis", {1, 5, "20260101000000"}),
              "x");
    ASSERT_TRUE(resumed->Commit());
    EXPECT_EQ(ReadText(temp.Path() / "LOG.TXT"), "first part, the rest");
    // Commit has cleared the planted part too, though its place, size and time are all different:
    // sharing the final name and the tag is enough.
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"LOG.TXT"});
}

TEST(PartialFile, RestartThrowsAwayWhatWasHeld) {
    TempRoot temp;
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", kSource);
    // Eleven bytes are planted and five written, so leftovers would show: going back to the start
    // without cutting the file would give "fresh bytes".
    WriteText(temp.Path() / partial, "stale bytes");
    auto file = caddis_test::Made(hostfs::ReplacingFile::Resume(
        *hostfs::Directory::Open(temp.Path()), "LOG.TXT", partial, "caddis"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Restart());
    ASSERT_TRUE(file->Write(Bytes("fresh")));
    ASSERT_TRUE(file->Commit());
    EXPECT_EQ(ReadText(temp.Path() / "LOG.TXT"), "fresh");
}

// Only a part that is ours alone is continued. Whatever else has a part's name counts as nothing
// held, stays exactly where it was (and what a link leads to stays as it was), and the file is
// written afresh, ours.
class PlantedPart : public ::testing::TestWithParam<caddis_test::PlantCase> {};

TEST_P(PlantedPart, IsLeftAloneAndTheFileStartsOver) {
    TempRoot temp;
    const fs::path folder = temp.Path() / "pc";
    // The outside file holds just what a real part would, so where a link leads to it the contents
    // give no ground for refusal; that has to come from the entry itself.
    const fs::path outside = temp.Path() / "outside" / "SECRET.TXT";
    WriteText(outside, "first part");  // what a part of LOG.TXT would hold
    fs::create_directories(folder);
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", kSource);
    std::string why;
    if (!caddis_test::PlantPart(GetParam().plant, folder / partial, outside, why))
        GTEST_SKIP() << why;
    const struct stat planted = EntryAt(folder / partial);

    auto dir = *hostfs::Directory::Open(folder);
    EXPECT_FALSE(hostfs::ReadPartial(dir, partial)) << "nothing counts as held";
    const auto resumed =
        hostfs::ReplacingFile::Resume(dir.Duplicate(), "LOG.TXT", partial, "caddis");
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.Error().why.rfind("cannot continue " + partial, 0), 0u)
        << resumed.Error().why;
    const struct stat after = EntryAt(folder / partial);
    EXPECT_EQ(after.st_ino, planted.st_ino) << "left under its name";
    EXPECT_EQ(after.st_mode, planted.st_mode);
    EXPECT_EQ(after.st_uid, planted.st_uid);
    EXPECT_EQ(Names(folder), std::vector<std::string>{partial}) << "no temporary left";

    auto file =
        caddis_test::Made(hostfs::ReplacingFile::Create(dir.Duplicate(), "LOG.TXT", "caddis"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(Bytes("the right bytes")));
    const auto committed = file->Commit();
    ASSERT_TRUE(committed) << committed.Error().why;
    EXPECT_EQ(ReadText(folder / "LOG.TXT"), "the right bytes");
    EXPECT_EQ(EntryAt(folder / "LOG.TXT").st_uid, ::geteuid());
    // A link count of 1 means the final name shares its contents with no other name; a planted
    // hard link that had been put in place would show 2 or more.
    EXPECT_EQ(EntryAt(folder / "LOG.TXT").st_nlink, 1u);
    EXPECT_EQ(ReadText(outside), "first part") << "what a link leads to is untouched";
}

INSTANTIATE_TEST_SUITE_P(Hostfs, PlantedPart, ::testing::ValuesIn(caddis_test::kPlants),
                         [](const auto& info) { return std::string(info.param.name); });

// The digest that checks a continued file whole is xxHash's XXH3-128 in its canonical form, read
// back from the disk for a resumed file.
TEST(PartialFile, TheWrittenDigestIsXxh3Of128BitsOfAllThatWasWritten) {
    // A fixed value pins the algorithm and its byte order. The checks below compare two of the
    // library's own results, which would still agree if both changed together.
    const hostfs::Digest empty{0x99, 0xaa, 0x06, 0xd3, 0x01, 0x47, 0x98, 0xd8,
                               0x60, 0x01, 0xc3, 0x24, 0x46, 0x8d, 0x49, 0x7f};
    EXPECT_EQ(hostfs::DigestOf({}), empty);
    TempRoot temp;
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", kSource);
    // Planting the part by hand means its ten bytes never pass through this object's Write, so a
    // digest fed only by Write would cover just ", the rest".
    WriteText(temp.Path() / partial, "first part");
    auto file = caddis_test::Made(hostfs::ReplacingFile::Resume(
        *hostfs::Directory::Open(temp.Path()), "LOG.TXT", partial, "caddis"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(Bytes(", the rest")));
    EXPECT_EQ(caddis_test::Made(file->WrittenDigest()),
              hostfs::DigestOf(Bytes("first part, the rest")));
    EXPECT_NE(caddis_test::Made(file->WrittenDigest()),
              hostfs::DigestOf(Bytes("first part, the resT")));
}

TEST(PartialFile, PartsUntouchedForAWeekGo) {
    TempRoot temp;
    const std::string old_part = hostfs::PartialName("A.TXT", "caddis", kSource);
    const std::string new_part = hostfs::PartialName("B.TXT", "caddis", kSource);
    const std::string theirs = hostfs::PartialName("C.TXT", "pdcsim", kSource);
    for (const auto& name : {old_part, new_part, theirs}) WriteText(temp.Path() / name, "part");
    // Eight days is past the seven-day limit. Each file that stays is spared by a single
    // condition: B.TXT's part is ours but new, C.TXT's is old but carries another tag. That leaves
    // one removal.
    const auto eight_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(8 * 24);
    fs::last_write_time(temp.Path() / old_part, eight_days_ago);
    fs::last_write_time(temp.Path() / theirs, eight_days_ago);
    EXPECT_EQ(hostfs::RemoveOldPartials(*hostfs::Directory::Open(temp.Path()), "caddis",
                                        std::chrono::hours(7 * 24)),
              1);
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{new_part, theirs}));
}

}  // namespace
