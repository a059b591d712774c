// The real dialog (offscreen), the real liblink_rt and pdcsim on a pseudo-terminal. The message
// presenter is the recorder; every operator step is a click or selection on the real widgets.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/caddis_app.h"
#include "app/caddis_dlg.h"
#include "link_rt/link_rt.h"
#include "tests/ui_driver/qt_widgets.h"
#include "tests/fakes/message_recorder.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/temp_root.h"

namespace caddis_test {

using Items = std::vector<std::string>;

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }

    void SetUp() override {
        ::setenv("CADDIS_DRIVE_C", pc.Path().c_str(), 1);
        ::setenv("LINK_RT_TIMEOUT_MS", "1500", 1);
        PreparePcDrive();
        messages.Watch(&dlg);
        app.m_pMainWnd = &dlg;  // as the program has it: the owner of the progress window
        ASSERT_TRUE(dlg.Create());
    }
    void TearDown() override {
        if (Enabled(IDC_CLOSE_PORT)) Click(dlg, IDC_CLOSE_PORT);
    }
    // Fills the PC's C:\ before the dialog starts (it lists the folders at start).
    virtual void PreparePcDrive() {}

    std::filesystem::path Pdc(const std::string& relative) const { return sim.Root() / relative; }
    std::filesystem::path Pc(const std::string& relative) const { return pc.Path() / relative; }

    bool Enabled(int id) const { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    std::string Text(int id) const { return dlg.GetDlgItem(id)->GetWindowText(); }
    Items ListOf(int id) const { return ListItems(dlg, id); }

    void Select(int list_id, const std::string& text) {
        const Items items = ListOf(list_id);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == text) return ClickListItem(dlg, list_id, static_cast<int>(i));
        }
        ADD_FAILURE() << "no item " << text << " in list " << list_id;
    }

    // Starts pdcsim as COM 3 and opens it as the operator does: RS-232, the third COM item.
    void OpenOnThirdComItem(const std::vector<std::string>& pdcsim_options = {}) {
        ASSERT_TRUE(sim.Start(pdcsim_options)) << "pdcsim did not get ready";
        OpenThirdComItemOn(sim.Link());
    }

    // The same with whatever device serves line.
    void OpenThirdComItemOn(const std::filesystem::path& line) {
        ::setenv("LINK_RT_COM3", line.c_str(), 1);
        Click(dlg, IDC_PORT_RS232);
        auto* com = qobject_cast<QComboBox*>(Control(dlg, IDC_COM_PORT));
        ASSERT_NE(com, nullptr);
        com->setCurrentIndex(2);
        Click(dlg, IDC_OPEN_PORT);
        ASSERT_TRUE(Enabled(IDC_REQ_DIR)) << "the link did not open";
    }

    // Req_Dir, then one PDC directory listed with Dir Folder.
    void ListPdcDirectory(const std::string& directory) {
        Click(dlg, IDC_REQ_DIR);
        Select(IDC_PDC_DIRS, directory);
        Click(dlg, IDC_DIR_FOLDER);
    }

    TempRoot pc;  // the PC's C:\ (folder)
    PdcsimProcess sim;
    CCaddisApp app;
    MessageRecorder messages;
    CCaddisDlg dlg;
};

}  // namespace caddis_test
