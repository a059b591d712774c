// hostfs on Windows: a file appears under its name whole or not at all, partial files are taken
// by one writer only, left-overs go only when their writer has ended, and a held directory is
// reached without following links or "..".
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hostfs/directory.h"
#include "hostfs/native_file.h"
#include "hostfs/replacing_file.h"
#include "hostfs/temporary_name.h"
#include "hostfs/win_long_path.h"
#include "tests/support/made.h"
#include "tests/windows/wine_setup.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    // The process id and a random number keep the folders of tests running at the same time apart.
    TempFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() /
                ("caddis-hostfs-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(random()));
        fs::create_directory(path_);
    }
    ~TempFolder() {
        // The error code overload keeps the destructor from throwing for a folder that cannot be
        // removed. The tests declare their TempFolder first, so it goes last, after the files and
        // held directories declared below it have let go.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, under the feet of the other owner.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

void WriteText(const fs::path& path, const std::string& text) {
    // The unnamed stream is closed at the end of this statement, so the text can be read or
    // renamed from the next line on. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // The iterator promises no order. Sorted by bytes, a name with a leading point comes before
    // one that starts with a letter, and the tests rely on this when they take the first name for
    // the temporary.
    std::sort(names.begin(), names.end());
    return names;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    // The span borrows the string's memory. With a literal as argument the string is a temporary,
    // so the span is good until the end of the calling statement and must not be stored.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Computed with zlib directly over the whole text, as a measure for the running checksum that
// ReplacingFile keeps.
std::uint32_t Crc(const std::string& text) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

hostfs::Directory Held(const fs::path& path) {
    auto dir = hostfs::Directory::Open(path);
    // Throws because the fatal ASSERT macros need a function returning void; gtest reports the
    // exception as a failure of the running test.
    if (!dir) throw std::runtime_error("cannot open " + path.string());
    return std::move(*dir);
}

// A process id no process has: an odd one (Windows hands out multiples of 4) of nine digits.
constexpr long kEndedPid = 999999999;

TEST(WindowsReplacingFile, AppearsUnderItsNameOnlyAtCommit) {
    TempFolder temp;
    WriteText(temp.Path() / "LOG.TXT", "older");
    auto file =
        caddis_test::Made(hostfs::ReplacingFile::Create(Held(temp.Path()), "LOG.TXT", "caddis"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(Bytes("newer and longer")));
    // Until the commit a reader still finds the old contents, while the new bytes lie in a second
    // file beside it.
    EXPECT_EQ(ReadText(temp.Path() / "LOG.TXT"), "older");
    const auto before = Names(temp.Path());
    ASSERT_EQ(before.size(), 2u);
    // The temporary's name carries the process id of its writer, which is how left-overs are later
    // told from files still being written.
    EXPECT_EQ(hostfs::TemporaryOwner(before[0], "caddis"),
              static_cast<long>(::GetCurrentProcessId()))
        << before[0];

    // 2021-03-04 05:06:07 UTC, as FILETIME ticks from 1601 and as the system clock's.
    const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(1614834367));
    ASSERT_TRUE(caddis_test::Succeeded(file->Commit(modified)));
    EXPECT_EQ(ReadText(temp.Path() / "LOG.TXT"), "newer and longer");
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"LOG.TXT"});
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(
        ::GetFileAttributesExW((temp.Path() / "LOG.TXT").c_str(), GetFileExInfoStandard, &data));
    // The file time comes as two 32-bit halves; the high one is widened before the shift so that
    // no bits are lost.
    const auto ticks = std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 |
                       data.ftLastWriteTime.dwLowDateTime;
    // File times count steps of 100 ns from 1601. The first number is the distance to 1970 in such
    // steps, and a second has 10000000 of them, so the sum is 132593079670000000. An exact match
    // shows that the time passed to Commit is kept to the second.
    EXPECT_EQ(ticks, 116444736000000000ULL + 1614834367ULL * 10000000ULL);
    EXPECT_FALSE(file->Write(Bytes("more"))) << "nothing after the commit";
}

TEST(WindowsReplacingFile, DroppedBeforeCommitLeavesTheOlderFileAndNoTemporary) {
    struct Case {
        const char* older;  // nullptr: no file of the name before
        bool keep_empty;    // asked to keep, but nothing written
    };
    // Three ways to end without a commit: over an older file, with no file of that name before,
    // and with a part asked for but nothing written.
    for (const Case& c : {Case{"older", false}, Case{nullptr, false}, Case{"older", true}}) {
        TempFolder temp;
        if (c.older) WriteText(temp.Path() / "LOG.TXT", c.older);
        {
            // The inner scope ends the life of the file object, and that is the drop under test;
            // the folder is looked at after it.
            auto file = caddis_test::Made(
                hostfs::ReplacingFile::Create(Held(temp.Path()), "LOG.TXT", "caddis"));
            ASSERT_TRUE(file);
            // Nothing was written, so there is nothing to resume: the listing below expects no
            // partial file although a name for one was given.
            if (c.keep_empty)
                file->Keep(hostfs::PartialName("LOG.TXT", "caddis", {1, 2, "20260101000000"}));
            else
                ASSERT_TRUE(file->Write(Bytes("never committed")));
        }
        EXPECT_EQ(Names(temp.Path()),
                  c.older ? std::vector<std::string>{"LOG.TXT"} : std::vector<std::string>{});
        if (c.older) {
            EXPECT_EQ(ReadText(temp.Path() / "LOG.TXT"), c.older);
        }
    }
}

TEST(WindowsReplacingFile, CreateRefusesADirectoryAndNamesThatLeaveTheFolder) {
    TempFolder temp;
    fs::create_directory(temp.Path() / "GOT.TXT");
    fs::create_directory(temp.Path() / "SUB");
    const auto directory = hostfs::ReplacingFile::Create(Held(temp.Path()), "GOT.TXT", "caddis");
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.Error().why, "GOT.TXT is a directory");
    // Both separators would lead into SUB, a colon names a stream of another file on NTFS, and the
    // byte 0xff cannot occur in UTF-8.
    for (const char* name : {"SUB\\X.TXT", "SUB/X.TXT", "X.TXT:stream", "\xff.TXT"}) {
        const auto made = hostfs::ReplacingFile::Create(Held(temp.Path()), name, "caddis");
        ASSERT_FALSE(made) << name;
        EXPECT_NE(made.Error().why, "") << name;
    }
    // A refusal must come without traces: no temporary is left in the folder, and SUB stays empty.
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{"GOT.TXT", "SUB"}));
    EXPECT_TRUE(fs::is_empty(temp.Path() / "SUB"));
}

TEST(WindowsReplacingFile, NamesAreUtf8) {
    TempFolder temp;
    auto file = caddis_test::Made(
        hostfs::ReplacingFile::Create(Held(temp.Path()), "\xc3\x84pfel.txt", "caddis"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(Bytes("fruit")));
    ASSERT_TRUE(caddis_test::Succeeded(file->Commit()));
    // The bytes c3 84 are the UTF-8 form of U+00C4. Reading back through a wide name keeps the
    // check independent of any narrow code page.
    EXPECT_EQ(ReadText(temp.Path() / L"\u00c4pfel.txt"), "fruit");
}

TEST(WindowsPartialFile, KeptAsHiddenPartialAndResumedExactlyOnce) {
    TempFolder temp;
    const hostfs::PartOf source{0x1234abcd, 3000, "20261216101112"};
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", source);
    WriteText(temp.Path() / "LOG.TXT", "older");
    {
        auto file = caddis_test::Made(
            hostfs::ReplacingFile::Create(Held(temp.Path()), "LOG.TXT", "caddis"));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Write(Bytes("first part")));
        // Keep names the file that is to remain if no commit follows; the part is looked for under
        // that name once the scope has ended the writer.
        file->Keep(partial);
    }
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{partial, "LOG.TXT"}));
    EXPECT_EQ(ReadText(temp.Path() / partial), "first part");
    // The search can be narrowed to one place: the part is found for its own and, on the next
    // check, not for 7.
    EXPECT_EQ(hostfs::FindPartials(Held(temp.Path()), "LOG.TXT", "caddis", source.place),
              std::vector<std::string>{partial});
    EXPECT_TRUE(hostfs::FindPartials(Held(temp.Path()), "LOG.TXT", "caddis", 7).empty());

    // Resume takes a Directory over, so two duplicates of one held folder serve the two attempts.
    auto dir = Held(temp.Path());
    auto resumed = caddis_test::Made(
        hostfs::ReplacingFile::Resume(dir.Duplicate(), "LOG.TXT", partial, "caddis"));
    ASSERT_TRUE(resumed);
    // The first Resume has already renamed the part to take it, so the second finds nothing under
    // the old name. This is what keeps two writers from continuing the same bytes.
    const auto second =
        hostfs::ReplacingFile::Resume(dir.Duplicate(), "LOG.TXT", partial, "caddis");
    ASSERT_FALSE(second) << "a second writer finds it gone";
    EXPECT_EQ(second.Error().why.rfind("cannot take " + partial, 0), 0u) << second.Error().why;
    // The count starts with the 10 bytes of "first part" before anything is written; ", the rest"
    // adds 10 more and makes 20. The checksum likewise covers the file from its first byte, not
    // just what this writer added.
    EXPECT_EQ(resumed->Written(), 10u);
    EXPECT_EQ(caddis_test::Made(resumed->WrittenCrc()), Crc("first part"));
    // Writing goes on after what was read back.
    ASSERT_TRUE(resumed->Write(Bytes(", the rest")));
    EXPECT_EQ(resumed->Written(), 20u);
    EXPECT_EQ(caddis_test::Made(resumed->WrittenCrc()), Crc("first part, the rest"));
    // Written after the checksum was asked for, to show that asking does not end the writing.
    ASSERT_TRUE(resumed->Write(Bytes("!")));
    // Another part of the same file, from elsewhere: no use once the file is whole.
    WriteText(temp.Path() / hostfs::PartialName("LOG.TXT", "caddis", {1, 5, "20260101000000"}),
              "x");
    ASSERT_TRUE(caddis_test::Succeeded(resumed->Commit()));
    // The final text has all three pieces in order, and the listing after it shows that the commit
    // also removed the other part planted for LOG.TXT.
    EXPECT_EQ(ReadText(temp.Path() / "LOG.TXT"), "first part, the rest!");
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"LOG.TXT"});
}

// Hidden by the attribute, not by the leading point alone (run_under_wine shows such names).
TEST(WindowsPartialFile, TemporaryAndKeptPartAreHiddenTheFileInPlaceIsNot) {
    TempFolder temp;
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", {1, 9, "20260101000000"});
    WriteText(temp.Path() / "LOG.TXT", "older");
    {
        auto file = caddis_test::Made(
            hostfs::ReplacingFile::Create(Held(temp.Path()), "LOG.TXT", "caddis"));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Write(Bytes("first part")));
        // Listed while the writer is open, so the first of the two names is its temporary.
        const auto names = Names(temp.Path());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(wine_test::IsHidden(temp.Path() / names[0])) << names[0];
        EXPECT_FALSE(wine_test::IsHidden(temp.Path() / "LOG.TXT"));
        file->Keep(partial);
    }
    EXPECT_TRUE(wine_test::IsHidden(temp.Path() / partial));
    auto resumed = caddis_test::Made(
        hostfs::ReplacingFile::Resume(Held(temp.Path()), "LOG.TXT", partial, "caddis"));
    ASSERT_TRUE(resumed);
    ASSERT_TRUE(resumed->Write(Bytes(", the rest")));
    ASSERT_TRUE(caddis_test::Succeeded(resumed->Commit()));
    EXPECT_EQ(ReadText(temp.Path() / "LOG.TXT"), "first part, the rest");
    // The committed bytes come from a hidden part, so the attribute has to be taken off on the
    // way, or the finished file would stay out of sight.
    EXPECT_FALSE(wine_test::IsHidden(temp.Path() / "LOG.TXT"));
}

TEST(WindowsPartialFile, RestartEmptiesAResumedFile) {
    TempFolder temp;
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", {1, 9, "20260101000000"});
    // The part is planted by hand: its name and its bytes are enough for Resume to continue it,
    // here with 11 bytes counted as written.
    WriteText(temp.Path() / partial, "stale bytes");
    auto file = caddis_test::Made(
        hostfs::ReplacingFile::Resume(Held(temp.Path()), "LOG.TXT", partial, "caddis"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Written(), 11u);
    ASSERT_TRUE(file->Restart());
    EXPECT_EQ(file->Written(), 0u);
    // The new text is shorter than the old, 5 bytes against 11, so a restart that moved back
    // without cutting the file would leave a tail for the last check to find.
    ASSERT_TRUE(file->Write(Bytes("fresh")));
    EXPECT_EQ(caddis_test::Made(file->WrittenCrc()), Crc("fresh"));
    ASSERT_TRUE(caddis_test::Succeeded(file->Commit()));
    EXPECT_EQ(ReadText(temp.Path() / "LOG.TXT"), "fresh");
}

TEST(WindowsPartialFile, ResumeRefusesWhatIsNotAFile) {
    TempFolder temp;
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", {1, 9, "20260101000000"});
    const auto missing =
        hostfs::ReplacingFile::Resume(Held(temp.Path()), "LOG.TXT", partial, "caddis");
    ASSERT_FALSE(missing) << "nothing of that name";
    EXPECT_NE(missing.Error().why, "");
    // The same name now belongs to a directory, which can be renamed like a file and so is found
    // out after it has been taken.
    fs::create_directory(temp.Path() / partial);
    const auto directory =
        hostfs::ReplacingFile::Resume(Held(temp.Path()), "LOG.TXT", partial, "caddis");
    ASSERT_FALSE(directory);
    // Finding the prefix at position 0 means the message starts with it. "Cannot continue" stands
    // for a part that was taken and then refused, while "cannot take" is the answer when the
    // rename itself fails.
    EXPECT_EQ(directory.Error().why.rfind("cannot continue " + partial, 0), 0u)
        << directory.Error().why;
    // Taken by its rename, the directory is given its name back: left as it was found.
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{partial});
    EXPECT_TRUE(fs::is_directory(temp.Path() / partial));
}

// A part with a second name would carry the device's bytes into the file of that name.
TEST(WindowsPartialFile, ResumeRefusesAPartWithASecondName) {
    TempFolder temp;
    // The linked file lies outside the folder that is opened, as a file does that the transfer has
    // no business with.
    const fs::path folder = temp.Path() / "pc";
    const fs::path outside = temp.Path() / "SECRET.TXT";
    fs::create_directory(folder);
    WriteText(outside, "first part");
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", {1, 9, "20260101000000"});
    // From here the part and the outside file are two names of one file, and bytes written through
    // either would show in both. File systems without hard links skip the test.
    if (!::CreateHardLinkW((folder / partial).c_str(), outside.c_str(), nullptr))
        GTEST_SKIP() << "no hard link could be made here";
    const auto resumed = hostfs::ReplacingFile::Resume(Held(folder), "LOG.TXT", partial, "caddis");
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.Error().why.rfind("cannot continue " + partial, 0), 0u)
        << resumed.Error().why;
    EXPECT_EQ(Names(folder), std::vector<std::string>{partial}) << "left as it was found";
    EXPECT_FALSE(hostfs::ReadPartial(Held(folder), partial)) << "nothing counts as held";
    // The refused part does not block the transfer: a new writer starts from nothing in a
    // temporary of its own.
    auto file = caddis_test::Made(hostfs::ReplacingFile::Create(Held(folder), "LOG.TXT", "caddis"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(Bytes("the right bytes")));
    ASSERT_TRUE(caddis_test::Succeeded(file->Commit()));
    EXPECT_EQ(ReadText(folder / "LOG.TXT"), "the right bytes");
    // The outside file must keep its bytes through the refused resume and the whole second
    // transfer.
    EXPECT_EQ(ReadText(outside), "first part");
}

TEST(WindowsPartialFile, OnlyOldPartialsAreRemoved) {
    TempFolder temp;
    const std::string old_part = hostfs::PartialName("A.TXT", "caddis", {1, 9, "20260101000000"});
    const std::string young_part = hostfs::PartialName("B.TXT", "caddis", {2, 9, "20260101000000"});
    const std::string others = hostfs::PartialName("C.TXT", "pdcsim", {3, 9, "20260101000000"});
    for (const auto& name : {old_part, young_part, others}) WriteText(temp.Path() / name, "x");
    // One day past the limit of seven used below. Age is the file's last write time, not the stamp
    // in its name: the old and the young part carry the same stamp, and just one of them goes.
    const auto eight_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 8);
    fs::last_write_time(temp.Path() / old_part, eight_days_ago);
    // As old as the one removed, but with another program's tag, so it has to stay.
    fs::last_write_time(temp.Path() / others, eight_days_ago);
    EXPECT_EQ(hostfs::RemoveOldPartials(Held(temp.Path()), "caddis", std::chrono::hours(24 * 7)),
              1);
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{young_part, others}));
}

TEST(WindowsTemporaryName, OnlyTemporariesOfEndedWritersAreRemoved) {
    TempFolder temp;
    // This makes a name and no file; the loop below writes the file, which then looks like a
    // temporary of this running process.
    const std::string live = hostfs::TemporaryName("LIVE.TXT", "caddis");
    ASSERT_EQ(hostfs::TemporaryOwner(live, "caddis"), static_cast<long>(::GetCurrentProcessId()));
    // Spelled out by hand in the form of a temporary's name: a point, the file's name, the tag,
    // the writer's process id and 16 hexadecimal digits. The check on its owner below confirms
    // that the form is recognised.
    const std::string ended = ".DEAD.TXT.caddis-" + std::to_string(kEndedPid) + "-0123456789abcdef";
    const std::string ended_dir =
        ".DIR.TXT.caddis-" + std::to_string(kEndedPid) + "-fedcba9876543210";
    const std::string other_tag =
        ".DEAD.TXT.pdcsim-" + std::to_string(kEndedPid) + "-0123456789abcdef";
    ASSERT_EQ(hostfs::TemporaryOwner(ended, "caddis"), kEndedPid);
    for (const auto& name : {live, ended, other_tag, std::string("PLAIN.TXT")})
        WriteText(temp.Path() / name, "x");
    // A directory is left alone even when its name is that of an ended writer's temporary.
    fs::create_directory(temp.Path() / ended_dir);
    auto writing =
        caddis_test::Made(hostfs::ReplacingFile::Create(Held(temp.Path()), "OPEN.TXT", "caddis"));
    ASSERT_TRUE(writing);

    // Six entries are there: four written files, the directory and the open writer's temporary.
    // The one file that has both our tag and an ended writer goes, and five remain.
    EXPECT_EQ(hostfs::RemoveLeftTemporaries(Held(temp.Path()), "caddis"), 1);
    const auto names = Names(temp.Path());
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(std::count(names.begin(), names.end(), ended), 0);
    for (const auto& kept : {live, other_tag, ended_dir, std::string("PLAIN.TXT")})
        EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
    const long self = static_cast<long>(::GetCurrentProcessId());
    // The open writer's temporary has a name the test does not know, so it is counted by its
    // owner, together with the one made above.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [&](const std::string& name) {
                                return hostfs::TemporaryOwner(name, "caddis") == self;
                            }),
              2)
        << "ours stay: the one named and the one being written";
    // The commit needs the temporary to be still there, so it also proves that the clean-up spared
    // it. Nothing was written, hence the empty file.
    ASSERT_TRUE(caddis_test::Succeeded(writing->Commit()));
    EXPECT_EQ(ReadText(temp.Path() / "OPEN.TXT"), "");
}

TEST(WindowsLongPath, ExtendedFormIsAbsoluteAndNormal) {
    // The relative case is completed with the current folder, so its expected value is put
    // together at run time.
    const std::wstring here = fs::current_path().wstring();
    struct Case {
        std::wstring path, extended;
    };
    for (const Case& c : {
             Case{L"C:\\A\\B.TXT", L"\\\\?\\C:\\A\\B.TXT"},
             Case{L"C:/A/./B/../C", L"\\\\?\\C:\\A\\C"},
             Case{L"\\\\server\\share\\A", L"\\\\?\\UNC\\server\\share\\A"},
             Case{L"//server/share/A/../B", L"\\\\?\\UNC\\server\\share\\B"},
             Case{L"REL\\A", L"\\\\?\\" + here + L"\\REL\\A"},
             Case{L"\\\\?\\C:\\A/./B", L"\\\\?\\C:\\A/./B"},
             Case{L"\\\\.\\COM12", L"\\\\.\\COM12"},
         })
        EXPECT_EQ(hostfs::win::ExtendedPath(c.path), c.extended) << fs::path(c.path).string();
}

TEST(WindowsLongPath, FilesAreWrittenListedAndResumedPastMaxPath) {
    TempFolder temp;
    const fs::path deep = wine_test::DeepFolder(temp.Path());
    // Without this the test could pass on a path that any call accepts; MAX_PATH is 260.
    ASSERT_GT(deep.native().size(), std::size_t{MAX_PATH});
    const std::string partial = hostfs::PartialName("LOG.TXT", "caddis", {1, 9, "20260101000000"});
    {
        auto file =
            caddis_test::Made(hostfs::ReplacingFile::Create(Held(deep), "LOG.TXT", "caddis"));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Write(Bytes("first part")));
        file->Keep(partial);
    }
    // No place is given here, so parts of LOG.TXT from any place would be found.
    EXPECT_EQ(hostfs::FindPartials(Held(deep), "LOG.TXT", "caddis"),
              std::vector<std::string>{partial});
    auto resumed = caddis_test::Made(
        hostfs::ReplacingFile::Resume(Held(deep), "LOG.TXT", partial, "caddis"));
    ASSERT_TRUE(resumed);
    ASSERT_TRUE(resumed->Write(Bytes(", the rest")));
    ASSERT_TRUE(caddis_test::Succeeded(resumed->Commit()));
    EXPECT_EQ(ReadText(deep / "LOG.TXT"), "first part, the rest");
    // MinGW's directory_iterator stops at MAX_PATH: the folder is listed as the library lists it.
    EXPECT_EQ(hostfs::native::Names(Held(deep)), std::vector<std::string>{"LOG.TXT"});
}

TEST(WindowsDirectory, OpensOnlyDirectoriesBeneathTheRoot) {
    TempFolder temp;
    fs::create_directories(temp.Path() / "A" / "B");
    WriteText(temp.Path() / "A" / "FILE", "x");
    struct Case {
        const char* relative;
        bool opens;
    };
    // A ".." is refused for itself, not for where it leads: "A/.." and "A/../A" would both end
    // within the root. Empty and "." steps are harmless, and either separator works.
    for (const Case& c :
         {Case{"", true}, Case{"A/B", true}, Case{"A\\B", true}, Case{"./A/./B", true},
          Case{"A/..", false}, Case{"..", false}, Case{"A/../A", false}, Case{"NONE", false},
          Case{"A/FILE", false}, Case{"C:\\", false}}) {
        const auto dir = hostfs::Directory::Open(temp.Path(), c.relative);
        EXPECT_EQ(dir.has_value(), c.opens) << c.relative;
        if (dir) {
            // An empty relative path stands for the root itself, so nothing is appended to it.
            const auto expected = *c.relative ? temp.Path() / c.relative : temp.Path();
            // Compares the directories themselves and not their spelling, so "./A/./B" matches
            // however the path is written.
            EXPECT_TRUE(fs::equivalent(dir->Path(), expected)) << c.relative;
        }
    }
    EXPECT_FALSE(hostfs::Directory::Open(temp.Path() / "NONE"));
    EXPECT_FALSE(hostfs::Directory::Open(temp.Path() / "A" / "FILE"));
}

TEST(WindowsDirectory, RefusesALinkBeneathTheRoot) {
    TempFolder temp;
    fs::create_directories(temp.Path() / "REAL");
    const auto link = (temp.Path() / "LINK").wstring();
    // Wine (8) reports success without making the link: look for it before trusting it.
    const bool made = ::CreateSymbolicLinkW(
        link.c_str(), (temp.Path() / "REAL").c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    // A real link shows as a reparse point. Without this check a missing link would be refused for
    // not existing, and the test would pass without having tried one.
    if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no directory link could be made here";
    // The plain directory opens by the same call, so the refusal after it comes from the link and
    // not from the way of opening.
    EXPECT_TRUE(hostfs::Directory::Open(temp.Path(), "REAL"));
    EXPECT_FALSE(hostfs::Directory::Open(temp.Path(), "LINK"));
    EXPECT_TRUE(hostfs::Directory::Open(temp.Path() / "LINK"))
        << "the root's own links are followed";
}

TEST(WindowsDirectory, HeldFolderCannotBeRenamedAndDuplicatesOutliveTheOriginal) {
    TempFolder temp;
    fs::create_directory(temp.Path() / "IN");
    const auto in = (temp.Path() / "IN").wstring();
    const auto moved = (temp.Path() / "MOVED").wstring();
    // Declared outside the inner scope so that the duplicate lives on when the directory it was
    // made from is closed.
    std::optional<hostfs::Directory> copy;
    {
        auto dir = Held(temp.Path() / "IN");
        copy = dir.Duplicate();
        // A folder that is held keeps its path, so files made through it land where they were
        // meant to.
        EXPECT_FALSE(::MoveFileExW(in.c_str(), moved.c_str(), 0)) << "renamed while held";
    }
    EXPECT_FALSE(::MoveFileExW(in.c_str(), moved.c_str(), 0)) << "renamed while the copy is held";
    // The duplicate is moved into the writer, which shows that it works in full after its original
    // is gone.
    auto file =
        caddis_test::Made(hostfs::ReplacingFile::Create(std::move(*copy), "X.TXT", "caddis"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(Bytes("in")));
    ASSERT_TRUE(caddis_test::Succeeded(file->Commit()));
    // Both are let go before the last rename. Moving out of copy left the optional with a value,
    // so it is emptied too.
    file.reset();
    copy.reset();
    EXPECT_EQ(ReadText(temp.Path() / "IN" / "X.TXT"), "in");
    // The same rename that failed twice now succeeds, so it was the holding that stopped it and
    // not the names or the rights.
    EXPECT_TRUE(::MoveFileExW(in.c_str(), moved.c_str(), 0)) << "held no more";
}

}  // namespace
