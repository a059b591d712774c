// The progress window over the real dialog, the real library and pdcsim: it stays away for a
// short operation; over a paced line (linesim at 19200 baud, so a file takes seconds) it shows
// each file of a batch and its bytes as they move, and its Cancel stops the batch at once,
// leaves nothing under the file's name and keeps the link usable. On a slow device, a format or
// a firmware upgrade shows a busy bar without Cancel and runs to its end; every message comes
// once the window has gone.
#include <memory>
#include <set>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/progress_watch.h"
#include "tests/support/linesim_process.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A cancelled call returns within half a second; the rest is room for a loaded machine.
constexpr milliseconds kCancelBound{500 + 400};

// The names a folder shows; hidden ones (temporaries, parts of cut transfers) only with hidden.
std::set<std::string> FolderNames(const fs::path& folder, bool hidden = false) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (hidden || !name.starts_with(".")) names.insert(name);
    }
    return names;
}

class ProgressWindow : public EndToEnd {
protected:
    void PreparePcDrive() override {
        fs::create_directories(Pc("BACKUP"));
        WriteText(Pc("EXPORT/BIG.DAT"), RandomText(40000, 7));
        WriteText(Pdc("D/LOG/DAY1.LOG"), "d");  // both drives hold something: Req_Dir lists both
    }
    void TearDown() override {
        EndToEnd::TearDown();
        sim.Stop();  // before its line goes
    }

    // pdcsim behind linesim at 19200 baud (about 1.9 KB a second), opened as COM 3.
    void OpenOverPacedLine(const std::vector<std::string>& pdcsim_options = {}) {
        // The library's own silence bound: after a cancel, the next call waits behind what the
        // line still carries of the aborted stream, seconds at this rate.
        ::setenv("LINK_RT_TIMEOUT_MS", "3000", 1);
        line =
            std::make_unique<LinesimProcess>(line_dir, std::vector<std::string>{"--baud", "19200"});
        sim.ServePort(line->link_b());
        ASSERT_TRUE(sim.Start(pdcsim_options)) << "pdcsim did not get ready";
        OpenThirdComItemOn(line->link_a());
    }

    // Clicks a button whose handler runs device calls; returns when the handler has ended.
    Clock::time_point ClickAndWait(int id) {
        Click(dlg, id);
        return Clock::now();
    }

    TempRoot line_dir;
    std::unique_ptr<LinesimProcess> line;
};

TEST_F(ProgressWindow, StaysAwayForAShortBatch) {
    WriteText(Pdc("C/DATA/A.DAT"), RandomText(2000, 1));
    WriteText(Pdc("C/DATA/B.DAT"), RandomText(2000, 2));
    WriteText(Pdc("C/DATA/KEEP.DAT"), "kept");
    ASSERT_NO_FATAL_FAILURE(OpenOnThirdComItem());  // an unpaced line: the batch is quick
    ListPdcDirectory("C:\\DATA");
    Select(IDC_PDC_FILES, "A.DAT");
    Select(IDC_PDC_FILES, "B.DAT");
    Select(IDC_PC_DIRS, "BACKUP");

    ProgressWatch watch;
    Click(dlg, IDC_UPLOAD);
    Click(dlg, IDC_DELETE_FILE);
    EXPECT_TRUE(watch.Looks().empty()) << "shown for: " << watch.Looks().front().step;
    EXPECT_EQ(messages.Texts(), Items{});
    EXPECT_EQ(FolderNames(Pc("BACKUP")), (std::set<std::string>{"A.DAT", "B.DAT"}));
    EXPECT_EQ(ListOf(IDC_PDC_FILES), Items{"KEEP.DAT"});
}

TEST_F(ProgressWindow, ShowsEachFileAndItsBytesAndCancelStopsTheUpload) {
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) WriteText(Pdc("C/DATA/") / name, "");
    ASSERT_NO_FATAL_FAILURE(OpenOverPacedLine());
    ListPdcDirectory("C:\\DATA");
    // The batch goes top first: the first file lasts past half a second, the second far longer.
    const Items order = ListOf(IDC_PDC_FILES);
    ASSERT_EQ(order.size(), 3u);
    const std::string first = RandomText(3000, 3);
    WriteText(Pdc("C/DATA/") / order[0], first);
    WriteText(Pdc("C/DATA/") / order[1], RandomText(40000, 4));
    WriteText(Pdc("C/DATA/") / order[2], RandomText(500, 5));
    for (const std::string& name : order) Select(IDC_PDC_FILES, name);
    Select(IDC_PC_DIRS, "BACKUP");

    // The operator cancels once 4,000 bytes of the second file have come.
    const std::string second_step = "File 2 of 3: " + order[1];
    ProgressWatch watch;
    watch.CancelWhen(
        [&](const ProgressLook& look) {
            return look.step == second_step && look.bytes_done >= 4000;
        },
        CancelBy::kButton);
    MessageTimes times;
    const Clock::time_point started = Clock::now();
    const Clock::time_point ended = ClickAndWait(IDC_UPLOAD);

    ASSERT_FALSE(watch.Looks().empty()) << "the window never showed";
    EXPECT_GE(watch.Looks().front().at - started, milliseconds(450)) << "shown before 0.5 s";
    EXPECT_EQ(watch.Looks().front().caption, "Upload files");
    EXPECT_EQ(watch.Steps(), (Items{"File 1 of 3: " + order[0], second_step}));

    // The second file's bytes rise look by look, against its size, with a rate and time left.
    ASSERT_TRUE(watch.CancelledAt());
    std::vector<ProgressLook> second;
    for (const ProgressLook& look : watch.Looks())
        if (look.step == second_step && !look.bytes.empty() && look.at < *watch.CancelledAt())
            second.push_back(look);
    ASSERT_GE(second.size(), 2u);
    EXPECT_LT(second.front().bytes_done, second.back().bytes_done);
    for (std::size_t i = 1; i < second.size(); ++i)
        EXPECT_LE(second[i - 1].bytes_done, second[i].bytes_done);
    EXPECT_NE(second.back().bytes.find(" of 40,000 bytes"), std::string::npos)
        << second.back().bytes;
    EXPECT_FALSE(second.back().busy);
    EXPECT_NE(second.back().rate.find(" left"), std::string::npos) << second.back().rate;

    // Cancel: the call ends at once, one message, nothing of the second file, the list refreshed.
    ASSERT_EQ(messages.Texts(), (Items{"Upload file cancelled."}));
    EXPECT_LT(times.Times().front() - *watch.CancelledAt(), kCancelBound);
    EXPECT_LT(ended - *watch.CancelledAt(), kCancelBound);
    EXPECT_EQ(ProgressWatch::Window(), nullptr);
    EXPECT_EQ(FolderNames(Pc("BACKUP")), (std::set<std::string>{order[0]}));
    // What arrived of the second file stays hidden, as the part a later upload continues.
    const auto all = FolderNames(Pc("BACKUP"), true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all.begin()->starts_with("." + order[1] + ".caddis-part-")) << *all.begin();
    EXPECT_TRUE(ReadText(Pc("BACKUP") / order[0]) == first);
    EXPECT_EQ(ListOf(IDC_PC_FILES), (Items{order[0]}));

    // The link goes on: the third file alone.
    Select(IDC_PDC_FILES, order[0]);
    Select(IDC_PDC_FILES, order[1]);
    messages.Clear();
    Click(dlg, IDC_UPLOAD);
    EXPECT_EQ(messages.Texts(), Items{});
    EXPECT_EQ(FolderNames(Pc("BACKUP")), (std::set<std::string>{order[0], order[2]}));
}

TEST_F(ProgressWindow, EscCancelsADownload) {
    WriteText(Pdc("C/DATA/OLD.DAT"), "old");
    ASSERT_NO_FATAL_FAILURE(OpenOverPacedLine());
    ListPdcDirectory("C:\\DATA");
    Select(IDC_PC_DIRS, "EXPORT");
    Select(IDC_PC_FILES, "BIG.DAT");

    ProgressWatch watch;
    watch.CancelWhen([](const ProgressLook& look) { return look.bytes_done >= 4000; },
                     CancelBy::kEsc);
    MessageTimes times;
    Click(dlg, IDC_DOWNLOAD);

    ASSERT_TRUE(watch.CancelledAt()) << "the window never showed 4,000 bytes";
    EXPECT_EQ(watch.Steps(), (Items{"File 1 of 1: BIG.DAT"}));
    EXPECT_EQ(watch.Looks().front().caption, "Download files");
    ASSERT_EQ(messages.Texts(), (Items{"Download file cancelled."}));
    EXPECT_LT(times.Times().front() - *watch.CancelledAt(), kCancelBound);
    EXPECT_FALSE(fs::exists(Pdc("C/DATA/BIG.DAT")));
    EXPECT_EQ(ListOf(IDC_PDC_FILES), (Items{"OLD.DAT"})) << "the directory is listed again";

    // The link goes on.
    messages.Clear();
    Click(dlg, IDC_DIR_EXIST);
    EXPECT_EQ(messages.Texts(), Items{"The directory \"c:\\data\" has already existed."});
}

// Calls without bytes, on a device that takes its time over every command: a busy bar and no
// Cancel; Esc or the close box leave the window up, and the command runs to its end.
struct SlowCommand {
    const char* name;
    int button;
    CancelBy tried;
    const char* caption;
    const char* step;
    const char* message;  // the command's own
};

class SlowCommands : public ProgressWindow, public ::testing::WithParamInterface<SlowCommand> {};

TEST_P(SlowCommands, ShowABusyBarWithoutCancelAndRunToTheirEnd) {
    const SlowCommand& command = GetParam();
    WriteText(Pdc("C/DATA/OLD.DAT"), "old");
    ASSERT_NO_FATAL_FAILURE(OpenOnThirdComItem({"--slow-ms", "1500"}));

    ProgressWatch watch;
    watch.CancelWhen([](const ProgressLook&) { return true; }, command.tried);
    Click(dlg, command.button);

    ASSERT_TRUE(watch.CancelledAt()) << "the window never showed";
    EXPECT_EQ(watch.Looks().front().caption, command.caption);
    EXPECT_EQ(watch.Steps(), Items{command.step});
    EXPECT_TRUE(watch.Looks().front().busy);
    EXPECT_FALSE(watch.Looks().front().cancel_offered);
    EXPECT_GT(watch.Looks().back().at, *watch.CancelledAt()) << "the window went at the try";
    ASSERT_FALSE(messages.Texts().empty());
    EXPECT_EQ(messages.Texts().front(), command.message);
    for (const auto& message : messages.Messages())
        EXPECT_EQ(message.windows, Items{}) << message.text;
    EXPECT_EQ(ProgressWatch::Window(), nullptr);

    // The link goes on.
    messages.Clear();
    Click(dlg, IDC_DIR_EXIST);
    EXPECT_EQ(messages.Texts(), Items{"The directory \"c:\\data\" has already existed."});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SlowCommands,
    ::testing::Values(
        // pdcsim has no firmware image staged: the upgrade fails, and says so.
        SlowCommand{"Firmware", IDC_FIRMWARE, CancelBy::kEsc, "Firmware upgrade",
                    "Upgrading the firmware",
                    "The firmware upgrading and failing. \n(Error Code: 2010)"},
        SlowCommand{"FormatD", IDC_FORMAT_D, CancelBy::kCloseBox, "Format disk D",
                    "Formatting the disk D drive", "Formatting the disk D drive succeeds."}),
    [](const ::testing::TestParamInfo<SlowCommand>& info) { return info.param.name; });

// A batch that succeeds: its window goes with its last call, and only then does the refresh
// say what it found.
TEST_F(ProgressWindow, ADeleteThatEmptiesTheFolderSaysSoOnceTheWindowHasGone) {
    WriteText(Pdc("C/DATA/ONLY.DAT"), "only");
    ASSERT_NO_FATAL_FAILURE(OpenOnThirdComItem({"--slow-ms", "1500"}));
    ListPdcDirectory("C:\\DATA");
    Select(IDC_PDC_FILES, "ONLY.DAT");
    messages.Clear();

    ProgressWatch watch;
    Click(dlg, IDC_DELETE_FILE);
    ASSERT_FALSE(watch.Looks().empty()) << "the window never showed";
    EXPECT_EQ(watch.Steps(), Items{"File 1 of 1: ONLY.DAT"});
    ASSERT_EQ(messages.Texts(), Items{"No files in this path (OnButReqDirFolder)"});
    EXPECT_EQ(messages.At(0).windows, Items{});
    EXPECT_FALSE(fs::exists(Pdc("C/DATA/ONLY.DAT")));
}

}  // namespace
}  // namespace caddis_test
