/*
 * Follows the name of a temporary from its making, through reading back the process that owns it,
 * to the clearing of a folder. The process id in the name ties these together: a leftover is
 * removed only when its name has the exact form, the tag is ours and that process has ended.
 */
#include "hostfs/temporary_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/ended_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using caddis_test::EndedProcessId;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;

// Builds the name by hand so that a test can choose the process id, where TemporaryName puts in
// that of the running process. LeftBy(12, "GOT.TXT") gives .GOT.TXT.caddis-12-0123456789abcdef.
std::string LeftBy(long pid, const std::string& name, const std::string& tag = "caddis") {
    return "." + name + "." + tag + "-" + std::to_string(pid) + "-0123456789abcdef";
}

TEST(TemporaryName, IsHiddenOursAndNeverTheSameTwice) {
    const std::string first = hostfs::TemporaryName("GOT.TXT", "caddis");
    const std::string second = hostfs::TemporaryName("GOT.TXT", "caddis");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.starts_with(".GOT.TXT.caddis-" + std::to_string(::getpid()) + "-")) << first;
    EXPECT_EQ(hostfs::TemporaryOwner(first, "caddis"), ::getpid());
    EXPECT_EQ(hostfs::TemporaryOwner(first, "pdcsim"), 0);
}

TEST(TemporaryName, OnlyOurFormNamesAnOwner) {
    const char* not_ours[] = {
        "GOT.TXT",
        ".GOT.TXT",
        ".GOT.TXT.caddis-12",
        ".GOT.TXT.caddis-12-0123456789abcde",   // one digit short
        ".GOT.TXT.caddis-12-0123456789abcdeg",  // not hexadecimal
        ".GOT.TXT.caddis--0123456789abcdef",    // no process id
        ".GOT.TXT.caddis-1x-0123456789abcdef",
        ".GOT.TXT.mycaddis-12-0123456789abcdef",  // another tag ending like ours
        "..caddis-12-0123456789abcdef",           // no final name
        ".TEST.DAT.4242.part",                    // an emulator's temporary of old
    };
    for (const char* name : not_ours) EXPECT_EQ(hostfs::TemporaryOwner(name, "caddis"), 0) << name;
    // The same form with nothing wrong gives 12, so the zeros above are owed to the defects and
    // not to a reader that refuses every name.
    EXPECT_EQ(hostfs::TemporaryOwner(".GOT.TXT.caddis-12-0123456789abcdef", "caddis"), 12);
}

TEST(RemoveLeftTemporaries, TakesOnlyOurNamesOfEndedProgramsAndNothingThroughALink) {
    TempRoot temp;
    const fs::path dir = temp.Path() / "pc";
    const fs::path victim = temp.Path() / "victim.txt";
    WriteText(victim, "outside");
    const long ended = EndedProcessId();
    WriteText(dir / LeftBy(ended, "GOT.TXT"), "half");
    fs::create_symlink(victim, dir / LeftBy(ended, "LINK.TXT"));
    const std::string kept[] = {
        LeftBy(::getpid(), "LIVE.TXT"),        // a writer still at work
        LeftBy(ended, "OTHER.TXT", "pdcsim"),  // another program's
        ".GOT.TXT.caddis-12-notours",
        "GOT.TXT",
    };
    for (const auto& name : kept) WriteText(dir / name, "someone's");
    fs::create_directory(dir / LeftBy(ended, "FOLDER"));

    const auto held = hostfs::Directory::Open(dir);
    ASSERT_TRUE(held);
    // The two are GOT.TXT's leftover and the link. The link itself is removed, not the file it
    // leads to, and the folder stays although its name has the right form and an ended owner.
    EXPECT_EQ(hostfs::RemoveLeftTemporaries(*held, "caddis"), 2);
    EXPECT_FALSE(fs::exists(dir / LeftBy(ended, "GOT.TXT")));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / LeftBy(ended, "LINK.TXT"))));
    EXPECT_EQ(ReadText(victim), "outside");
    for (const auto& name : kept) EXPECT_EQ(ReadText(dir / name), "someone's") << name;
    EXPECT_TRUE(fs::is_directory(dir / LeftBy(ended, "FOLDER")));
}

}  // namespace
