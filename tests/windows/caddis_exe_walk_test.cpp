// One walk through the real caddis.exe with the real LINK_RT.dll against pdcsim on COM1
// (run_dialog_under_wine sets them up): open the link, the serial number, the drives, a folder,
// two files up to the PC and one down to the PDC (byte for byte), the library's version
// message, close, exit. Driven from outside through the dialog's controls (remote_dialog.h).
// Each step waits for what its handler does last: a handler that waits for the device takes
// posted commands meanwhile, as the operator's clicks never are.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/windows/remote_dialog.h"

namespace {

namespace fs = std::filesystem;
using Items = std::vector<std::string>;

fs::path Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Has(const Items& items, const std::string& text) {
    return std::find(items.begin(), items.end(), text) != items.end();
}

class CaddisExe : public ::testing::Test {
protected:
    void SetUp() override {
        std::wstring command = L"\"" + Setting("CADDIS_EXE").wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &m_process))
            << "caddis.exe did not start: " << GetLastError();
        CloseHandle(m_process.hThread);
        m_dialog.emplace(m_process.hProcess, m_process.dwProcessId);
        ASSERT_TRUE(m_dialog->FindMain(L"Caddis ")) << "the dialog did not show";
    }

    void TearDown() override {
        if (!m_process.hProcess) return;
        if (WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0)
            TerminateProcess(m_process.hProcess, 99);
        CloseHandle(m_process.hProcess);
    }

    // Waits for condition; a message box that comes instead fails the step with its text.
    void Expect(const std::function<bool()>& condition, const char* what) {
        const bool held = dialog().WaitFor([&] { return condition() || dialog().MessageBoxShown(); });
        if (HWND box = dialog().MessageBoxShown()) {
            ADD_FAILURE() << what << ": a message came instead: "
                          << wine_test::RemoteDialog::MessageOf(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return;
        }
        EXPECT_TRUE(held) << what;
    }

    wine_test::RemoteDialog& dialog() { return *m_dialog; }

    PROCESS_INFORMATION m_process{};
    std::optional<wine_test::RemoteDialog> m_dialog;
};

TEST_F(CaddisExe, OperatorWalk) {
    auto& dlg = dialog();
    const fs::path pdc = Setting("CADDIS_TEST_PDC") / "C" / "DATA";
    const fs::path pc = Setting("CADDIS_DRIVE_C") / "BACKUP";

    ASSERT_TRUE(dlg.Click(IDC_OPEN_PORT));
    Expect([&] { return dlg.Enabled(IDC_CLOSE_PORT) && !dlg.Enabled(IDC_COM_PORT); },
           "the link opens on COM 1");
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(dlg.Click(IDC_SERIALNO));
    Expect([&] { return dlg.Text(IDC_SERIALNO_TEXT) == "SN-WALK"; }, "the serial number shows");

    ASSERT_TRUE(dlg.Click(IDC_REQ_DIR));
    Expect([&] { return Has(dlg.Items(IDC_PDC_DIRS), "D:\\LOGS"); }, "both drives list");
    EXPECT_TRUE(Has(dlg.Items(IDC_PDC_DIRS), "C:\\DATA"));
    ASSERT_TRUE(dlg.Select(IDC_PDC_DIRS, "C:\\DATA", false));
    Expect([&] { return dlg.Enabled(IDC_DIR_FOLDER); }, "a directory is chosen");
    ASSERT_TRUE(dlg.Click(IDC_DIR_FOLDER));
    Expect([&] { return dlg.Items(IDC_PDC_FILES).size() == 2; }, "the folder's files list");
    EXPECT_TRUE(Has(dlg.Items(IDC_PDC_FILES), "SCAN1.DAT"));
    EXPECT_TRUE(Has(dlg.Items(IDC_PDC_FILES), "SCAN2.DAT"));

    ASSERT_TRUE(dlg.Select(IDC_PC_DIRS, "BACKUP", false));
    Expect([&] { return dlg.Items(IDC_PC_FILES) == Items{"NOTE.TXT"}; }, "the PC folder lists");

    // Two files from the PDC to the PC.
    ASSERT_TRUE(dlg.Select(IDC_PDC_FILES, "SCAN1.DAT", true));
    ASSERT_TRUE(dlg.Select(IDC_PDC_FILES, "SCAN2.DAT", true));
    Expect([&] { return dlg.Enabled(IDC_UPLOAD); }, "two files are chosen");
    ASSERT_TRUE(dlg.Click(IDC_UPLOAD));
    Expect([&] { return dlg.Items(IDC_PC_FILES).size() == 3; }, "the files reach the PC");
    EXPECT_EQ(Contents(pc / "SCAN1.DAT"), Contents(pdc / "SCAN1.DAT"));
    EXPECT_EQ(Contents(pc / "SCAN2.DAT"), Contents(pdc / "SCAN2.DAT"));

    // One file from the PC to the PDC.
    ASSERT_TRUE(dlg.Select(IDC_PC_FILES, "NOTE.TXT", true));
    Expect([&] { return dlg.Enabled(IDC_DOWNLOAD); }, "a PC file is chosen");
    ASSERT_TRUE(dlg.Click(IDC_DOWNLOAD));
    Expect([&] { return dlg.Items(IDC_PDC_FILES).size() == 3; }, "the file reaches the PDC");
    EXPECT_TRUE(Has(dlg.Items(IDC_PDC_FILES), "NOTE.TXT"));
    EXPECT_EQ(Contents(pdc / "NOTE.TXT"), Contents(pc / "NOTE.TXT"));
    EXPECT_FALSE(Contents(pc / "NOTE.TXT").empty());

    // The library's version: a warning box owned by the dialog, captioned with the program.
    ASSERT_TRUE(dlg.Click(IDC_DLL_VERSION));
    HWND box = nullptr;
    ASSERT_TRUE(dlg.WaitFor([&] { return (box = dlg.MessageBoxShown()) != nullptr; }));
    EXPECT_EQ(wine_test::RemoteDialog::TextOf(box), "caddis");
    EXPECT_EQ(wine_test::RemoteDialog::MessageOf(box).rfind("LINK_RT.dll Version: ", 0), 0u)
        << wine_test::RemoteDialog::MessageOf(box);
    EXPECT_FALSE(IsWindowEnabled(dlg.Window())) << "the box is modal to the dialog";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(dlg.WaitFor([&] { return !dlg.MessageBoxShown() && IsWindowEnabled(dlg.Window()); }));

    ASSERT_TRUE(dlg.Click(IDC_CLOSE_PORT));
    Expect([&] { return !dlg.Enabled(IDC_CLOSE_PORT) && dlg.Enabled(IDC_COM_PORT); },
           "the link closes");

    ASSERT_TRUE(dlg.Click(IDCANCEL));  // Exit
    ASSERT_EQ(WaitForSingleObject(m_process.hProcess, 30000), WAIT_OBJECT_0) << "caddis.exe ends";
    DWORD status = 1;
    GetExitCodeProcess(m_process.hProcess, &status);
    EXPECT_EQ(status, 0u);
}

}  // namespace
