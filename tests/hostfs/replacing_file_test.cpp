/*
 * Writes files by way of a temporary beside the final name, and checks what the folder shows at
 * each stage and after a dropped, killed or misdirected transfer. Start opens the folder and hands
 * it to a new ReplacingFile, Write fills the temporary and Commit gives it the final name. Results
 * are then read back by plain paths, in some tests along with a file outside the folder that has
 * to stay as it was. The last test checks on its own how a folder is opened beneath a root.
 */
#include "hostfs/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hostfs/temporary_name.h"
#include "tests/support/made.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Counts hidden names too, so a temporary, whose name begins with a dot, is seen.
std::size_t EntryCount(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class ReplacingFileTest : public ::testing::Test {
protected:
    // temp comes first because dir and victim are built from its path, and members are initialised
    // in the order they are declared.
    TempRoot temp;
    fs::path dir = temp.Path() / "folder";
    fs::path victim = temp.Path() / "victim.txt";  // outside the folder: must never change

    void SetUp() override {
        fs::create_directories(dir);
        WriteText(victim, "outside");
    }

    std::unique_ptr<hostfs::ReplacingFile> Start(const std::string& name) {
        auto held = hostfs::Directory::Open(dir);
        if (!held) return nullptr;
        return caddis_test::Made(hostfs::ReplacingFile::Create(std::move(*held), name, "caddis"));
    }
};

TEST_F(ReplacingFileTest, AppearsWholeOnlyAtCommit) {
    WriteText(dir / "GOT.TXT", "older");
    auto file = Start("GOT.TXT");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(Bytes("newer ")));
    ASSERT_TRUE(file->Write(Bytes("contents")));
    EXPECT_EQ(ReadText(dir / "GOT.TXT"), "older");
    EXPECT_EQ(EntryCount(dir), 2u) << "the temporary beside the older file";
    // Forty years of 365 days after 1970 falls in December 2009, far from the present, so a time
    // left by the writing itself cannot pass for it.
    const auto stamp = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 40);
    const auto committed = file->Commit(stamp);
    ASSERT_TRUE(committed) << committed.Error().why;
    EXPECT_EQ(file->Written(), 14u);
    EXPECT_EQ(ReadText(dir / "GOT.TXT"), "newer contents");
    EXPECT_EQ(EntryCount(dir), 1u);
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(
                  fs::file_time_type::clock::to_sys(fs::last_write_time(dir / "GOT.TXT"))),
              std::chrono::floor<std::chrono::seconds>(stamp));
}

TEST_F(ReplacingFileTest, DroppedBeforeCommitLeavesTheOlderFileAndNoTemporary) {
    WriteText(dir / "GOT.TXT", "older");
    auto file = Start("GOT.TXT");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(Bytes("half")));
    file.reset();
    EXPECT_EQ(ReadText(dir / "GOT.TXT"), "older");
    EXPECT_EQ(EntryCount(dir), 1u);
}

// A program killed after the last byte was written but before the rename: the final name
// still holds the older file whole, and the temporary it left is ours to take back.
TEST_F(ReplacingFileTest, KilledBeforeTheRenameLeavesTheOlderFileWhole) {
    WriteText(dir / "GOT.TXT", "older");
    const pid_t child = ::fork();
    if (child == 0) {
        auto file = Start("GOT.TXT");
        const bool written = file && file->Write(Bytes(std::string(300 * 1024, 'n')));
        ::_exit(written ? 0 : 1);  // no destructor, no Commit: as if killed
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id still exists, and the temporary
    // named for it could count as belonging to a live writer.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(dir / "GOT.TXT"), "older");
    ASSERT_EQ(EntryCount(dir), 2u);
    ASSERT_EQ(hostfs::RemoveLeftTemporaries(*hostfs::Directory::Open(dir), "caddis"), 1);
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST_F(ReplacingFileTest, KeepsThePermissionsOfTheFileItReplaces) {
    WriteText(dir / "OLD.TXT", "older");
    ::chmod((dir / "OLD.TXT").c_str(), 0640 | S_ISUID);
    // With this mask a new file gets 0666 less 022, which is 0644. The mask belongs to the whole
    // process, so the old one is put back after the loop.
    const mode_t mask = ::umask(022);
    for (const char* name : {"OLD.TXT", "NEW.TXT"}) {
        auto file = Start(name);
        ASSERT_TRUE(file && file->Write(Bytes("x")) && file->Commit()) << name;
    }
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "OLD.TXT").c_str(), &st), 0);
    // 07777 takes in the set-id bits; comparing under 0777 would hide a set-user-id bit carried
    // over from 04640.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "permissions kept, set-id bits never";
    ASSERT_EQ(::stat((dir / "NEW.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(ReplacingFileTest, ALinkAtTheFinalNameIsReplacedNeverWrittenThrough) {
    fs::create_symlink(victim, dir / "GOT.TXT");
    auto file = Start("GOT.TXT");
    ASSERT_TRUE(file && file->Write(Bytes("transferred")) && file->Commit());
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "GOT.TXT")));
    EXPECT_EQ(ReadText(dir / "GOT.TXT"), "transferred");
    EXPECT_EQ(ReadText(victim), "outside");
}

TEST_F(ReplacingFileTest, AFolderAtTheFinalNameIsRefused) {
    fs::create_directory(dir / "GOT.TXT");
    auto held = hostfs::Directory::Open(dir);
    ASSERT_TRUE(held);
    // Create is called directly because the test needs the error, which Start does not hand on.
    // The refusal comes before a byte is written.
    const auto made = hostfs::ReplacingFile::Create(std::move(*held), "GOT.TXT", "caddis");
    ASSERT_FALSE(made);
    EXPECT_NE(made.Error().why.find("directory"), std::string::npos) << made.Error().why;
}

// The folder is held from the start: swapping it for a link to elsewhere in the middle of a
// transfer moves nothing written out of it.
TEST_F(ReplacingFileTest, AFolderSwappedForALinkMidwayIsNotFollowed) {
    auto file = Start("GOT.TXT");
    ASSERT_TRUE(file && file->Write(Bytes("transferred")));
    // The temporary moves along with its folder, and the old path then leads to the folder above.
    // A Commit that went by path would work there, which is why GOT.TXT is looked for in both
    // places.
    fs::rename(dir, temp.Path() / "moved");
    fs::create_directory_symlink(temp.Path(), dir);
    ASSERT_TRUE(file->Commit());
    EXPECT_EQ(ReadText(temp.Path() / "moved" / "GOT.TXT"), "transferred");
    EXPECT_FALSE(fs::exists(temp.Path() / "GOT.TXT"));
    EXPECT_EQ(ReadText(victim), "outside");
}

TEST(Directory, OpensBeneathItsRootThroughNoLink) {
    TempRoot temp;
    fs::create_directories(temp.Path() / "root" / "A" / "B");
    fs::create_directory_symlink(temp.Path(), temp.Path() / "root" / "OUT");
    fs::create_directory_symlink(temp.Path() / "root", temp.Path() / "linked-root");
    EXPECT_TRUE(hostfs::Directory::Open(temp.Path() / "root", "A/B"));
    EXPECT_TRUE(hostfs::Directory::Open(temp.Path() / "linked-root", "A"))
        << "the root's own links are the caller's";
    EXPECT_FALSE(hostfs::Directory::Open(temp.Path() / "root", "OUT"));
    // A/.. would end at the root itself, not outside it, and the step upwards is refused even so.
    EXPECT_FALSE(hostfs::Directory::Open(temp.Path() / "root", "A/.."));
    EXPECT_FALSE(hostfs::Directory::Open(temp.Path() / "root", "NONE"));
}

}  // namespace
