// The handlers with the progress window, over the scripted library: a cancelled call stops its
// operation with one message and the refresh a failure gets; a call that lasts shows the window,
// whose Esc cancels it through the library; a quick one never shows it.
#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <thread>

#include "control_text.h"
#include "panel_fixture.h"

using linkfake::Fn;
using namespace std::chrono_literals;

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

    // The progress window's item with this id, while the window shows.
    static QWidget* WindowItem(int id) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return nullptr;
        for (QWidget* child : modal->findChildren<QWidget*>())
            if (child->property("caddisId").toInt() == id) return child;
        return nullptr;
    }
};

TEST_F(Progress, ACancelledCallStopsItsOperationWithOneMessage) {
    const struct Case {
        int button;
        Fn fn;
        int calls;  // of fn: the batch stops at the cancelled second file
        const char* message;
        int listings;  // the device's listings the refresh asks for after the message
    } cases[] = {
        {IDC_UPLOAD, Fn::Req_UploadFile, 2, "Upload file cancelled.", 0},
        {IDC_DOWNLOAD, Fn::Req_DownloadFile, 2, "Download file cancelled.", 1},
        {IDC_DELETE_FILE, Fn::Req_DeleteFile, 2, "Delete file cancelled.", 1},
        {IDC_FORMAT_C, Fn::Req_FormatDisk, 1, "Formatting the disk C drive cancelled.", 2},
        {IDC_FORMAT_D, Fn::Req_FormatDisk, 1, "Formatting the disk D drive cancelled.", 2},
        {IDC_FIRMWARE, Fn::Req_FirmWare, 1, "The firmware upgrading is cancelled.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SelectThreeFiles();
        if (c.calls == 2) linkfake::Push(c.fn, {LINK_RT_OK});
        linkfake::Push(c.fn, {LINK_RT_CANCELLED});
        for (int i = 0; i < c.listings; ++i) Listing::Directories({"DATA"}).Script();
        Click(dlg, c.button);
        EXPECT_EQ(messages.Texts(), Items{c.message});
        EXPECT_EQ(linkfake::Count(c.fn), c.calls);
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
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* bar = WindowItem(IDC_PROGRESS_BAR);
        if (!bar || !step.empty()) return;
        caption = ui::ControlText(QApplication::activeModalWidget());
        step = ui::ControlText(WindowItem(IDC_PROGRESS_STEP));
        busy = static_cast<QProgressBar*>(bar)->maximum() == 0;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(QApplication::activeModalWidget(), &esc);
    });
    look.start(20);
    Click(dlg, IDC_UPLOAD);

    EXPECT_EQ(caption, "Upload files");
    EXPECT_EQ(step, "File 1 of 3: " + ListOf(IDC_PDC_FILES).at(0));  // the batch goes top first
    EXPECT_TRUE(busy) << "no bytes reported yet: the bar runs busy";
    EXPECT_EQ(linkfake::Cancels(), 1);
    EXPECT_EQ(linkfake::Count(Fn::Req_UploadFile), 1);
    EXPECT_EQ(messages.Texts(), Items{"Upload file cancelled."});
    EXPECT_EQ(WindowItem(IDC_PROGRESS_BAR), nullptr) << "the window is gone";
}

TEST_F(Progress, QuickCallsNeverShowTheWindow) {
    linkfake::SetDefault(Fn::Req_DeleteFile, linkfake::Answer::Running([] {
                             std::this_thread::sleep_for(50ms);
                             return LINK_RT_OK;
                         }));
    bool shown = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&] { shown = shown || WindowItem(IDC_PROGRESS_BAR) != nullptr; });
    look.start(10);
    Listing::Files({"D.DAT"}).Script();
    Click(dlg, IDC_DELETE_FILE);
    EXPECT_EQ(linkfake::Count(Fn::Req_DeleteFile), 3);
    EXPECT_FALSE(shown);
    EXPECT_EQ(linkfake::Cancels(), 0);
    EXPECT_EQ(messages.Texts(), Items{});
}

}  // namespace
