// The handlers with the progress window, over the scripted library: a cancelled call stops its
// batch with one message and the refresh a failure gets; a call that lasts shows the window,
// whose Esc cancels it through the library; a Cancel that comes as a call ends stops the batch
// before its next file, and a file done whole is never reported as cancelled; a format or a
// firmware upgrade offers no Cancel and runs to its end; a quick call never shows the window.
// Every message comes once the window has gone, and the refreshes and a defragmentation leave
// the dialog handling events.
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "tests/fakes/worker_steps.h"
#include "tests/panels/panel_fixture.h"

using linkfake::Fn;
using namespace std::chrono_literals;
using namespace caddis_test;

namespace {

class Progress : public LinkedPanelTest {
protected:
    void PreparePcDrive() override {
        MakeFile(PcFolder("BACKUP") / "A.DAT");
        MakeFile(PcFolder("BACKUP") / "B.DAT");
        MakeFile(PcFolder("BACKUP") / "C.DAT");
    }
    void SetUp() override {
        LinkedPanelTest::SetUp();
        if (!HasFatalFailure()) SelectThreeFiles();
    }
    // C:\DATA listed with A.DAT, B.DAT and C.DAT, all three selected on both sides.
    void SelectThreeFiles() {
        linkfake::Reset();
        RequestRoots(Listing::Directories({"DATA"}), Listing::Directories({"LOG"}));
        ListPdcDirectory("C:\\DATA", Listing::Files({"A.DAT", "B.DAT", "C.DAT"}));
        SelectPcFolder("BACKUP");
        for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
            TogglePdcFile(name);
            TogglePcFile(name);
        }
        linkfake::Reset();
        messages.Clear();
    }
};

TEST_F(Progress, ACancelledCallStopsItsBatchWithOneMessage) {
    const struct Case {
        int button;
        Fn fn;
        const char* message;
        int listings;  // the device's listings the refresh asks for after the message
    } cases[] = {
        {IDC_UPLOAD, Fn::Req_UploadFile, "Upload file cancelled.", 0},
        {IDC_DOWNLOAD, Fn::Req_DownloadFile, "Download file cancelled.", 1},
        {IDC_DELETE_FILE, Fn::Req_DeleteFile, "Delete file cancelled.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SelectThreeFiles();
        linkfake::Push(c.fn, {LINK_RT_OK});
        linkfake::Push(c.fn, {LINK_RT_CANCELLED});
        for (int i = 0; i < c.listings; ++i) Listing::Directories({"DATA"}).Script();
        Click(dlg, c.button);
        EXPECT_EQ(messages.Texts(), Items{c.message});
        EXPECT_EQ(linkfake::Count(c.fn), 2) << "the batch stops at the cancelled second file";
        EXPECT_EQ(linkfake::Count(Fn::Req_DirDataLen), c.listings);
        EXPECT_EQ(messages.At(0).Items(IDC_PDC_FILES).size(), 3u)
            << "the message comes before the refresh";
        EXPECT_FALSE(linkfake::HasProgressCallback()) << "the callback outlived the operation";
    }
}

TEST_F(Progress, ALastingCallShowsTheWindowAndEscCancelsIt) {
    linkfake::Push(Fn::Req_UploadFile, linkfake::Answer::Running([] {
                       return linkfake::WaitForCancel(10s) ? LINK_RT_CANCELLED : LINK_RT_OK;
                   }));
    std::string caption, step;
    bool busy = false;
    // The operator reads the window once it shows, then presses Esc.
    ProgressWindowShows shows([&](HWND window) {
        if (!step.empty()) return;
        caption = driver::Text(window);
        step = driver::Text(driver::Item(window, IDC_PROGRESS_STEP));
        busy = driver::IsBusyBar(driver::Item(window, IDC_PROGRESS_BAR));
        driver::PressKey(window, driver::Key::Escape);
    });
    Click(dlg, IDC_UPLOAD);

    EXPECT_EQ(caption, "Upload files");
    EXPECT_EQ(step, "File 1 of 3: " + ListOf(IDC_PDC_FILES).at(0));  // the batch goes top first
    EXPECT_TRUE(busy) << "no bytes reported yet: the bar runs busy";
    EXPECT_EQ(linkfake::Cancels(), 1);
    EXPECT_EQ(linkfake::Count(Fn::Req_UploadFile), 1);
    EXPECT_EQ(messages.Texts(), Items{"Upload file cancelled."});
    EXPECT_EQ(ProgressWindow(), nullptr) << "the window is gone";
}

TEST_F(Progress, QuickCallsNeverShowTheWindow) {
    linkfake::SetDefault(Fn::Req_DeleteFile, linkfake::Answer::Running([] {
                             std::this_thread::sleep_for(50ms);
                             return LINK_RT_OK;
                         }));
    ProgressWindowShows shows;
    Listing::Files({"D.DAT"}).Script();
    Click(dlg, IDC_DELETE_FILE);
    EXPECT_EQ(linkfake::Count(Fn::Req_DeleteFile), 3);
    EXPECT_EQ(shows.Count(), 0) << "the window showed";
    EXPECT_EQ(linkfake::Cancels(), 0);
    EXPECT_EQ(messages.Texts(), Items{});
}

// Whether any message came while another window (the progress window) still showed.
bool AnyOverAWindow(const MessageRecorder& messages) {
    for (const auto& message : messages.Messages())
        if (!message.windows.empty()) return true;
    return false;
}

TEST_F(Progress, ACancelAsACallEndsStopsTheNextFileAndNeverCancelsAWholeOne) {
    const struct Case {
        int button;
        Fn fn;
        int cancelled_in;  // the file, 1 to 3, as whose call ends the operator clicks Cancel
        Items messages;
        int listings;  // the refresh's
    } cases[] = {
        {IDC_UPLOAD, Fn::Req_UploadFile, 1, {"Upload file cancelled."}, 0},
        {IDC_DOWNLOAD, Fn::Req_DownloadFile, 2, {"Download file cancelled."}, 1},
        // The last file was deleted whole: nothing was left to stop, and nothing is cancelled.
        {IDC_DELETE_FILE, Fn::Req_DeleteFile, 3, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(linkfake::Name(c.fn));
        SelectThreeFiles();
        ProgressWindowShows shows;
        for (int file = 1; file < c.cancelled_in; ++file) linkfake::Push(c.fn, {LINK_RT_OK});
        linkfake::Push(c.fn, linkfake::Answer::Running([&shows]() -> int {
                           if (!shows.Wait()) return LINK_RT_CONNECTION_FAIL;
                           // The click is handled as the call ends, before the next one starts.
                           PostToGuiThread(ClickProgressCancel);
                           return LINK_RT_OK;
                       }));
        linkfake::SetDefault(c.fn, {LINK_RT_OK});
        for (int i = 0; i < c.listings; ++i) Listing::Files({"D.DAT"}).Script();
        Click(dlg, c.button);
        EXPECT_EQ(linkfake::Cancels(), 1) << "the click reached the window";
        EXPECT_EQ(linkfake::Count(c.fn), c.cancelled_in) << "no file begun after the click";
        EXPECT_EQ(messages.Texts(), c.messages);
        EXPECT_FALSE(AnyOverAWindow(messages));
        EXPECT_EQ(linkfake::Count(Fn::Req_DirDataLen), c.listings);
    }
}

TEST_F(Progress, AFormatOrAFirmwareUpgradeOffersNoCancelAndRunsToItsEnd) {
    const struct Case {
        int button;
        Fn fn;
        int result;
        const char* caption;
        const char* message;
    } cases[] = {
        {IDC_FORMAT_C, Fn::Req_FormatDisk, LINK_RT_OK, "Format disk C",
         "Formatting the disk C drive succeeds."},
        {IDC_FORMAT_D, Fn::Req_FormatDisk, LINK_RT_CONNECTION_FAIL, "Format disk D",
         "Formatting the disk D drive failed."},
        {IDC_FIRMWARE, Fn::Req_FirmWare, LINK_RT_OK, "Firmware upgrade",
         "The firmware is upgraded successfully."},
        // Whatever ended the call, the dialog does not say the upgrade was called off.
        {IDC_FIRMWARE, Fn::Req_FirmWare, LINK_RT_CANCELLED, "Firmware upgrade",
         "The firmware upgrading and failing. \n(Error Code: 2012)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        linkfake::Reset();
        messages.Clear();
        struct {
            std::string caption;
            bool cancel_offered = true, busy = false, stays = false;
        } seen;
        ProgressWindowShows shows;
        linkfake::Push(c.fn, linkfake::Answer::Running([&]() -> int {
                           if (!shows.Wait()) return LINK_RT_CONNECTION_FAIL;
                           // The operator tries Esc and the close box while the device works.
                           const bool looked = RunOnGuiThread([&seen] {
                               HWND window = ProgressWindow();
                               if (!window) return;
                               seen.caption = driver::Text(window);
                               seen.cancel_offered =
                                   driver::IsVisible(ProgressWindowItem(IDCANCEL));
                               seen.busy = driver::IsBusyBar(ProgressWindowItem(IDC_PROGRESS_BAR));
                               driver::PressKey(window, driver::Key::Escape);
                               driver::ClickCloseBox(window);
                               seen.stays = ProgressWindow() == window;
                           });
                           return looked ? c.result : LINK_RT_CONNECTION_FAIL;
                       }));
        Listing::Directories({"DATA"}).Script();  // a format's refresh
        Listing::Directories({"LOG"}).Script();
        Click(dlg, c.button);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_FALSE(seen.cancel_offered);
        EXPECT_TRUE(seen.busy);
        EXPECT_TRUE(seen.stays) << "Esc or the close box took the window away";
        EXPECT_EQ(linkfake::Cancels(), 0);
        EXPECT_EQ(messages.Texts(), Items{c.message});
        EXPECT_FALSE(AnyOverAWindow(messages));
    }
}

TEST_F(Progress, EveryMessageComesOnceTheWindowHasGone) {
    const auto empty_folder = [] { linkfake::Push(Fn::Req_DirDataLen, {1, 0}); };
    const auto failed_listing = [] {
        linkfake::Push(Fn::Req_DirDataLen, {LINK_RT_CONNECTION_FAIL});
    };
    const auto listing = [] { Listing::Files({"D.DAT"}).Script(); };
    const auto unformatted_c = [] {
        linkfake::Push(Fn::Req_DirDataLen, {LINK_RT_DISK_C_UNFORMATTED});
        Listing::Directories({"LOG"}).Script();
    };
    const struct Case {
        int button;
        Fn fn;
        int fails_at;  // the file whose call fails; 0: every call succeeds
        std::function<void()> refresh;
        Items messages;
    } cases[] = {
        // A delete that empties the folder: the refresh's message, over no progress window.
        {IDC_DELETE_FILE,
         Fn::Req_DeleteFile,
         0,
         empty_folder,
         {"No files in this path (OnButReqDirFolder)"}},
        {IDC_DOWNLOAD, Fn::Req_DownloadFile, 0, failed_listing, {"Request Fail (Req_DirDataLen)"}},
        {IDC_DELETE_FILE,
         Fn::Req_DeleteFile,
         2,
         listing,
         {"Delete file \"C:\\DATA\\B.DAT\" fail."}},
        {IDC_FORMAT_C,
         Fn::Req_FormatDisk,
         0,
         unformatted_c,
         {"Formatting the disk C drive succeeds.", "Disk C is unformat. (Req_DirDataLen)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages.front());
        SelectThreeFiles();
        ProgressWindowShows shows;
        linkfake::Push(c.fn, linkfake::Answer::Running([&shows]() -> int {
                           return shows.Wait() ? LINK_RT_OK : LINK_RT_CONNECTION_FAIL;
                       }));
        if (c.fails_at == 2) linkfake::Push(c.fn, {LINK_RT_NOT_FOUND});
        linkfake::SetDefault(c.fn, {LINK_RT_OK});
        c.refresh();
        Click(dlg, c.button);
        EXPECT_EQ(shows.Count(), 1) << "the window showed during the first call";
        EXPECT_EQ(messages.Texts(), c.messages);
        for (const auto& message : messages.Messages())
            EXPECT_EQ(message.windows, Items{}) << message.text;
    }
}

TEST_F(Progress, RefreshesAndADefragmentationLeaveTheDialogHandlingEvents) {
    // A call that asks the GUI thread to run something and notes whether it did.
    std::vector<bool> handled;
    const auto note = [&handled] { handled.push_back(RunOnGuiThread([] {})); };
    const auto noting = [&note] {
        return linkfake::Answer::Running([&note] {
            note();
            return LINK_RT_OK;
        });
    };
    ui::ReplaceSleep pause([&note](UINT) { note(); });  // the PC list's refresh
    const struct Case {
        const char* what;
        int button;
        Fn fn;                    // the operation's call, which succeeds
        std::optional<Fn> waits;  // the call that waits for the dialog; none: the pause
    } cases[] = {
        {"an upload's refresh", IDC_UPLOAD, Fn::Req_UploadFile, std::nullopt},
        {"a download's refresh", IDC_DOWNLOAD, Fn::Req_DownloadFile, Fn::Req_DirDataLen},
        {"a delete's refresh", IDC_DELETE_FILE, Fn::Req_DeleteFile, Fn::Req_DirDataLen},
        {"a format's refresh", IDC_FORMAT_D, Fn::Req_FormatDisk, Fn::Req_DirDataLen},
        {"a defragmentation", IDC_DEFRAG, Fn::Req_DefragDisk, Fn::Req_DefragDisk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectThreeFiles();
        handled.clear();
        linkfake::SetDefault(c.fn, {LINK_RT_OK});
        if (c.waits) linkfake::Push(*c.waits, noting());
        Click(dlg, c.button);
        EXPECT_EQ(handled, std::vector<bool>{true});
    }
}

}  // namespace
