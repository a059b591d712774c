// The main dialog with the scripted link, a message recorder and a temporary folder as the
// PC's "C:\". The operator's actions go through the dialog driver to the real controls, on
// whichever backend is built; the fake is scripted before.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/caddis_app.h"
#include "app/caddis_dlg.h"
#include "link_rt/link_rt.h"
#include "tests/ui_driver/dialog_driver.h"
#include "tests/fakes/link_rt_fake.h"
#include "tests/fakes/message_recorder.h"
#include "tests/support/temp_root.h"
#include "ui/platform.h"

// A listing of records, and its answers to Req_DirDataLen and Req_Dir.
struct Listing {
    std::string bytes;
    int count = 0;

    static Listing Of(std::initializer_list<std::string> records);
    // Every name as a directory (0x10) or as a file NAME.EXT (0x20).
    static Listing Directories(std::initializer_list<std::string> names);
    static Listing Files(std::initializer_list<std::string> names);
    int Length() const { return static_cast<int>(bytes.size()); }
    // Scripts one successful Req_DirDataLen and Req_Dir pair answering with this listing.
    void Script() const;
};

using Items = std::vector<std::string>;

// Whether a host file name may hold a backslash: on Windows it separates folders. A PC folder
// named "A\B", which must never read as B inside A, exists only where one may.
inline constexpr bool kBackslashInHostNames =
#ifdef _WIN32
    false;
#else
    true;
#endif
using driver::Click;

class PanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { driver::StartToolkit(); }
    void SetUp() override;
    void TearDown() override;
    // Called before the dialog starts: fill the PC drive here (the folder list is taken at start).
    virtual void PreparePcDrive() {}

    std::filesystem::path PcFolder(const std::string& name) const { return m_root / name; }
    void MakeFile(const std::filesystem::path& path) const;

    bool Enabled(int id) const { return driver::IsEnabled(driver::Item(dlg, id)); }
    std::string Text(int id) const { return driver::Text(dlg, id); }
    Items ListOf(int id) const { return driver::ItemTexts(dlg, id); }
    int Row(int list_id, const std::string& text) const;

    // The operator's steps.
    void OpenLink();
    void RequestRoots(const Listing& drive_c, const Listing& drive_d);
    void SelectPdcDirectory(const std::string& text);
    void ListPdcDirectory(const std::string& directory, const Listing& entries);
    void TogglePdcFile(const std::string& text);
    void SelectPcFolder(const std::string& name);
    void TogglePcFile(const std::string& text);

    caddis_test::TempRoot m_temp;
    std::filesystem::path m_root = m_temp.Path();  // the PC's C:\ (folder)
    std::vector<UINT> sleeps;
    ui::ReplaceSleep sleep{[this](UINT ms) { sleeps.push_back(ms); }};
    CCaddisApp app;
    MessageRecorder messages;
    CCaddisDlg dlg;
};

// The same, with the link open.
class LinkedPanelTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        if (!HasFatalFailure()) OpenLink();
    }
};
