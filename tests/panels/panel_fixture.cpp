/*
 * Prepares a dialog over the scripted link and a temporary PC drive, and performs the operator's
 * steps for the panel tests. A Listing gathers raw records with their count, and Script queues
 * them as the answers to one length call and one listing call. Each step that makes the dialog
 * call the library queues its answers before it clicks, because the handler uses them during the
 * click. The steps find list rows by their text, so a row must be present before it is selected.
 */
#include "tests/panels/panel_fixture.h"

#include <fstream>

#include "tests/support/environment.h"

using linkfake::Fn;

Listing Listing::Of(std::initializer_list<std::string> records) {
    Listing listing;
    for (const std::string& record : records) listing.bytes += record;
    listing.count = static_cast<int>(records.size());
    return listing;
}

Listing Listing::Directories(std::initializer_list<std::string> names) {
    Listing listing;
    for (const std::string& name : names) listing.bytes += linkfake::DirEntry(name, "", 0x10);
    listing.count = static_cast<int>(names.size());
    return listing;
}

// The name is split at its first dot: "TEST.DAT" gives "TEST" and "DAT". A name without one needs
// the separate case, since npos + 1 wraps to 0 and would repeat the whole name as its extension.
Listing Listing::Files(std::initializer_list<std::string> names) {
    Listing listing;
    for (const std::string& name : names) {
        const auto dot = name.find('.');
        listing.bytes += linkfake::DirEntry(
            name.substr(0, dot), dot == std::string::npos ? "" : name.substr(dot + 1), 0x20);
    }
    listing.count = static_cast<int>(names.size());
    return listing;
}

void Listing::Script() const {
    linkfake::Push(Fn::Req_DirDataLen, {1, Length()});
    linkfake::Push(Fn::Req_Dir, {1, count, bytes});
}

void PanelTest::SetUp() {
    linkfake::Reset();
    caddis_test::SetEnvironment("CADDIS_DRIVE_C", m_root.string());
    // The drive must be complete before Create, which takes the folder list.
    PreparePcDrive();
    messages.Watch(&dlg);
    app.m_pMainWnd = &dlg;  // as the program has it: the owner of the progress window
    ASSERT_TRUE(dlg.Create());
}

void PanelTest::TearDown() { caddis_test::ClearEnvironment("CADDIS_DRIVE_C"); }

void PanelTest::MakeFile(const std::filesystem::path& path) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "data\n";
}

// Gives the first match. A missing text records a failure and returns 0, so the test goes on with
// the first row.
int PanelTest::Row(int list_id, const std::string& text) const {
    const Items items = ListOf(list_id);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no item " << text << " in list " << list_id;
    return 0;
}

// The ASSERT leaves this function alone, not the calling test; a caller that must stop checks
// HasFatalFailure.
void PanelTest::OpenLink() {
    linkfake::Push(Fn::TX_OpenPort, {1});
    Click(dlg, IDC_OPEN_PORT);
    ASSERT_TRUE(Enabled(IDC_REQ_DIR));
}

void PanelTest::RequestRoots(const Listing& drive_c, const Listing& drive_d) {
    // Drive C is asked first, so its answers are queued first.
    drive_c.Script();
    drive_d.Script();
    Click(dlg, IDC_REQ_DIR);
}

void PanelTest::SelectPdcDirectory(const std::string& text) {
    driver::ClickListItem(dlg, IDC_PDC_DIRS, Row(IDC_PDC_DIRS, text));
}

void PanelTest::ListPdcDirectory(const std::string& directory, const Listing& entries) {
    SelectPdcDirectory(directory);
    entries.Script();
    Click(dlg, IDC_DIR_FOLDER);
}

void PanelTest::TogglePdcFile(const std::string& text) {
    driver::ClickListItem(dlg, IDC_PDC_FILES, Row(IDC_PDC_FILES, text));
}

void PanelTest::SelectPcFolder(const std::string& name) {
    driver::ClickListItem(dlg, IDC_PC_DIRS, Row(IDC_PC_DIRS, name));
}

void PanelTest::TogglePcFile(const std::string& text) {
    driver::ClickListItem(dlg, IDC_PC_FILES, Row(IDC_PC_FILES, text));
}
