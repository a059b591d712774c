// The main dialog after initialisation: title, enabled states, the COM list, texts, focus.
#include "caddis_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "dialog_driver.h"
#include "link_rt_fake.h"
#include "message_recorder.h"
#include "win_app.h"

namespace {

class MainDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    void SetUp() override {
        linkfake::Reset();
        ASSERT_TRUE(dlg.Create());
    }

    CWinApp app{"caddis"};
    MessageRecorder messages;
    CCaddisDlg dlg;
};

TEST_F(MainDialog, TitleCarriesTheVersion) {
    EXPECT_EQ(dlg.GetWindowText(), "Caddis 2.3");
}

TEST_F(MainDialog, TemplateDisablesTheTwentyTwoDeviceControls) {
    const int disabled[] = {IDC_SERIALNO, IDC_CLOSE_PORT, IDC_PDC_DIRS, IDC_PDC_FILES, IDC_REQ_DIR,
                            IDC_DIR_FOLDER, IDC_DIR_FILE, IDC_DOWNLOAD, IDC_UPLOAD, IDC_DELETE_FILE,
                            IDC_PC_DIRS, IDC_PC_FILES, IDC_FORMAT_C, IDC_FORMAT_D, IDC_DEFRAG,
                            IDC_FIRMWARE, IDC_SET_DATE, IDC_FILE_PATH, IDC_FILE_EXIST, IDC_DIR_PATH,
                            IDC_DIR_EXIST, IDC_PDC_INFO};
    for (int id : disabled) EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
    for (int id : {IDC_PORT_RS232, IDC_PORT_USB, IDC_COM_PORT, IDC_OPEN_PORT, IDC_DLL_VERSION, IDCANCEL}) {
        EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
    }
}

TEST_F(MainDialog, ComListHoldsNinePortsWithTheFirstSelected) {
    ASSERT_EQ(dlg.m_cbComPort.GetCount(), 9);
    for (int i = 0; i < 9; ++i) {
        std::string text;
        dlg.m_cbComPort.GetLBText(i, text);
        EXPECT_EQ(text, "COM " + std::to_string(i + 1));
    }
    EXPECT_EQ(dlg.m_cbComPort.GetCurSel(), 0);
}

TEST_F(MainDialog, PathFieldsHoldTheDefaultPaths) {
    EXPECT_EQ(dlg.GetDlgItem(IDC_FILE_PATH)->GetWindowText(), "c:\\data\\test.dat");
    EXPECT_EQ(dlg.GetDlgItem(IDC_DIR_PATH)->GetWindowText(), "c:\\data");
}

TEST_F(MainDialog, RS232IsCheckedAndTheFocusIsOnTheComList) {
    EXPECT_EQ(dlg.m_nPortType, 0);
    EXPECT_EQ(dlg.GetSafeHwnd()->focusWidget(), Control(dlg, IDC_COM_PORT));
}

}  // namespace
