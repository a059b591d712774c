// Opening and closing the link, the cradle's texts and the serial number.
#include "tests/panels/panel_fixture.h"

using linkfake::Fn;

namespace {

// The controls that follow the link, each with its state after an open.
const std::pair<int, bool> kLinkStates[] = {
    {IDC_OPEN_PORT, false}, {IDC_CLOSE_PORT, true}, {IDC_REQ_DIR, true},     {IDC_PC_DIRS, true},
    {IDC_PC_FILES, true},   {IDC_FORMAT_C, true},   {IDC_FORMAT_D, true},    {IDC_DEFRAG, true},
    {IDC_FIRMWARE, true},   {IDC_SET_DATE, true},   {IDC_SERIALNO, true},    {IDC_FILE_PATH, true},
    {IDC_DIR_PATH, true},   {IDC_FILE_EXIST, true}, {IDC_DIR_EXIST, true},   {IDC_PDC_DIRS, true},
    {IDC_PDC_FILES, true},  {IDC_PDC_INFO, true},   {IDC_PORT_RS232, false}, {IDC_PORT_USB, false},
    {IDC_COM_PORT, false},
};

using Connection = PanelTest;

// A control must be enabled exactly when the link's state equals its table value. IDC_OPEN_PORT
// carries false, so it has to be enabled while open is false and disabled while open is true. A
// control added to kLinkStates is checked by each test that calls this.
void ExpectLinkState(const CCaddisDlg& dlg, bool open) {
    for (const auto& [id, when_open] : kLinkStates) {
        EXPECT_EQ(dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE, open == when_open)
            << "control " << id;
    }
}

// The second argument of TX_OpenPort is the combo box index plus one, so index 2 gives 3. With
// nothing selected the index is -1, and the call still goes out, with 0.
TEST_F(Connection, Rs232PassesTheComSelectionPlusOne) {
    const struct {
        int selection;
        int port;
    } cases[] = {{2, 3}, {0, 1}, {8, 9}, {-1, 0}};
    for (const auto& c : cases) {
        // The record of calls starts afresh for each selection; otherwise the count of one below
        // would fail from the second case on.
        linkfake::Reset();
        dlg.m_cbComPort.SetCurSel(c.selection);
        Click(dlg, IDC_OPEN_PORT);  // the fake refuses: the dialog stays closed for the next case
        const auto calls = linkfake::Calls(Fn::TX_OpenPort);
        ASSERT_EQ(calls.size(), 1u) << c.selection;
        EXPECT_EQ(calls[0].ints, (std::vector<int>{0, c.port, 13, 8, 0, 1})) << c.selection;
    }
    EXPECT_TRUE(messages.Texts().empty());
}

// The shown version joins two separate reads: the second gives the part before the point (value /
// 10), the first the digit after it (value % 10). The unequal pair proves it: 23 then 31 shows 31
// / 10 = 3 and 23 % 10 = 3, "3.3", where either read alone would give "2.3" or "3.1".
TEST_F(Connection, UsbOpenShowsTheDeviceTextAndTheCradleVersion) {
    const struct {
        int first;
        int second;
        const char* shown;
    } cases[] = {
        {23, 23, "2.3"},
        {105, 105, "10.5"},
        {7, 7, "0.7"},
        {23, 31, "3.3"},
    };
    Click(dlg, IDC_PORT_USB);
    for (const auto& c : cases) {
        linkfake::Reset();
        linkfake::Push(Fn::TX_OpenPort, {1});
        linkfake::Push(Fn::USB_GetDeviceName, {1, 0, std::string("Caddis cradle")});
        // Answers to one function are used in the order they are pushed, so swapping these two
        // lines would change the last case.
        linkfake::Push(Fn::USB_GetDeviceVer, {c.first});
        linkfake::Push(Fn::USB_GetDeviceVer, {c.second});
        Click(dlg, IDC_OPEN_PORT);
        ASSERT_EQ(linkfake::Calls(Fn::TX_OpenPort).at(0).ints,
                  (std::vector<int>{1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(Text(IDC_USB_DEVICE), "Caddis cradle");
        EXPECT_EQ(Text(IDC_CRADLE_VERSION), c.shown) << c.first << " then " << c.second;
        // An open link disables IDC_OPEN_PORT, so the link has to be closed before the next case
        // can click it.
        Click(dlg, IDC_CLOSE_PORT);
    }
}

TEST_F(Connection, FailedUsbOpenEmptiesTheDeviceTextAndKeepsTheVersion) {
    Click(dlg, IDC_PORT_USB);
    linkfake::Push(Fn::TX_OpenPort, {1});
    linkfake::Push(Fn::USB_GetDeviceName, {1, 0, std::string("Cradle")});
    linkfake::Push(Fn::USB_GetDeviceVer, {23});
    linkfake::Push(Fn::USB_GetDeviceVer, {23});
    Click(dlg, IDC_OPEN_PORT);
    Click(dlg, IDC_CLOSE_PORT);

    // The second attempt is refused. The device text goes, while the version from the first open
    // stays on show.
    linkfake::Push(Fn::TX_OpenPort, {LINK_RT_NO_DEVICE});
    Click(dlg, IDC_OPEN_PORT);
    EXPECT_EQ(Text(IDC_USB_DEVICE), "");
    EXPECT_EQ(Text(IDC_CRADLE_VERSION), "2.3");
    // Both reads belong to the first open, as nothing was reset in between; the refused open must
    // not ask for the version.
    EXPECT_EQ(linkfake::Count(Fn::USB_GetDeviceVer), 2);
    ExpectLinkState(dlg, false);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(Connection, NullDeviceTextShowsEmpty) {
    Click(dlg, IDC_PORT_USB);
    // The old text makes the check below meaningful: an empty field has to come from the open, not
    // from the dialog's start.
    dlg.GetDlgItem(IDC_USB_DEVICE)->SetWindowText("old");
    // Just the open is scripted, so the name and the version get the fake's own default answers,
    // which must show as "" and "0.0".
    linkfake::Push(Fn::TX_OpenPort, {1});
    Click(dlg, IDC_OPEN_PORT);
    EXPECT_EQ(Text(IDC_USB_DEVICE), "");
    EXPECT_EQ(Text(IDC_CRADLE_VERSION), "0.0");
}

TEST_F(Connection, OpenEnablesTheDeviceControlsAndDefragToo) {
    OpenLink();
    ExpectLinkState(dlg, true);
    // The selection-driven buttons are not the link's.
    for (int id : {IDC_DIR_FOLDER, IDC_UPLOAD, IDC_DOWNLOAD, IDC_DELETE_FILE, IDC_DIR_FILE})
        EXPECT_FALSE(Enabled(id)) << id;
    // This button is missing from kLinkStates because it does not depend on the link being open.
    EXPECT_TRUE(Enabled(IDC_DLL_VERSION));
}

// With RS232 chosen, a refused open leaves the device text as it was, whereas a refused USB open
// empties it.
TEST_F(Connection, FailedOpenChangesNothing) {
    dlg.GetDlgItem(IDC_USB_DEVICE)->SetWindowText("kept");
    linkfake::Push(Fn::TX_OpenPort, {LINK_RT_PORT_FAIL});
    Click(dlg, IDC_OPEN_PORT);
    ExpectLinkState(dlg, false);
    EXPECT_EQ(Text(IDC_USB_DEVICE), "kept");
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(Connection, Rs232OpenEmptiesTheHiddenDeviceText) {
    dlg.GetDlgItem(IDC_USB_DEVICE)->SetWindowText("from before");
    OpenLink();
    EXPECT_EQ(Text(IDC_USB_DEVICE), "");
    // The text is emptied without asking the library for a device name.
    EXPECT_EQ(linkfake::Count(Fn::USB_GetDeviceName), 0);
}

TEST_F(Connection, CloseReturnsToTheClosedStateWhateverTheLibrarySays) {
    // Success, 0 and an error code must all end in the same closed state. The int{} gives the
    // elements one type, which the loop's braced list needs.
    for (int close_result : {1, 0, int{LINK_RT_NOT_OPEN}}) {
        OpenLink();
        dlg.m_lbPdcDirs.InsertString(0, "C:\\KEPT");
        dlg.GetDlgItem(IDC_SERIALNO_TEXT)->SetWindowText("SN1");
        linkfake::Push(Fn::TX_ClosePort, {close_result});
        Click(dlg, IDC_CLOSE_PORT);
        ExpectLinkState(dlg, false);
        EXPECT_EQ(ListOf(IDC_PDC_DIRS), Items{"C:\\KEPT"});
        EXPECT_EQ(Text(IDC_SERIALNO_TEXT), "SN1");
        // Closing keeps the list, so the row has to be removed by hand; a second "C:\KEPT" would
        // break the comparison in the next round.
        dlg.m_lbPdcDirs.ResetContent();
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(Connection, RadioButtonsOnlyShowAndHide) {
    const int usb_controls[] = {IDC_CRADLE_VERSION, IDC_CRADLE_LABEL, IDC_USB_DEVICE};
    for (int id : usb_controls) EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowVisible()) << id;
    EXPECT_TRUE(dlg.GetDlgItem(IDC_COM_PORT)->IsWindowVisible());

    Click(dlg, IDC_PORT_USB);
    EXPECT_EQ(dlg.m_nPortType, 1);
    for (int id : usb_controls) EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowVisible()) << id;
    EXPECT_FALSE(dlg.GetDlgItem(IDC_COM_PORT)->IsWindowVisible());
    // Clicking the button that is already chosen must not toggle the controls back.
    Click(dlg, IDC_PORT_USB);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_COM_PORT)->IsWindowVisible());

    Click(dlg, IDC_PORT_RS232);
    for (int id : usb_controls) EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowVisible()) << id;
    EXPECT_TRUE(dlg.GetDlgItem(IDC_COM_PORT)->IsWindowVisible());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_SERIALNO)->IsWindowVisible());
    // Choosing a port type is a matter of the dialog alone: no library call may have been made by
    // any of these clicks.
    EXPECT_TRUE(linkfake::Calls().empty());
}

TEST_F(Connection, SerialNumberIsReadIntoAZeroedBuffer) {
    OpenLink();
    const struct {
        int result;
        std::string data;
        const char* shown;
        bool message;
    } cases[] = {
        {1, std::string("PDC-0042"), "PDC-0042", false},
        {1, std::string(), "", false},
        // All 20 bytes without a zero byte: those 20 and nothing past the buffer.
        {1, std::string("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOPQRST", false},
        {LINK_RT_CONNECTION_FAIL, std::string("junk"), "", true},
    };
    for (const auto& c : cases) {
        linkfake::Push(Fn::Req_SerialNumber, {c.result, 0, c.data});
        dlg.GetDlgItem(IDC_SERIALNO_TEXT)->SetWindowText("before");
        // Collects the serial text as it stands at the moment a message appears. The failing case
        // expects one empty string, so "before" has to be cleared ahead of the message, not after
        // it.
        std::vector<std::string> text_when_shown;
        {
            // The replacement lasts for the click alone; the inner block ends it before the
            // checks.
            ui::ReplaceMessagePresenter watch([&](const std::string&, UINT, UINT) {
                text_when_shown.push_back(Text(IDC_SERIALNO_TEXT));
                return IDOK;
            });
            Click(dlg, IDC_SERIALNO);
        }
        EXPECT_EQ(Text(IDC_SERIALNO_TEXT), c.shown) << c.data;
        EXPECT_EQ(text_when_shown,
                  c.message ? std::vector<std::string>{""} : std::vector<std::string>{})
            << c.data;
        // The fake recorded the buffer as it was handed over: 20 zero bytes on every press, so
        // nothing of the previous, possibly longer, number can show through.
        EXPECT_EQ(linkfake::Calls(Fn::Req_SerialNumber).back().texts.at(0), std::string(20, '\0'));
    }
}

TEST_F(Connection, FailedSerialNumberShowsItsMessage) {
    OpenLink();
    // A result of 0 is a failure too, just like the error code in the test above.
    linkfake::Push(Fn::Req_SerialNumber, {0});
    Click(dlg, IDC_SERIALNO);
    EXPECT_EQ(messages.Texts(), Items{"Can't get any serial number"});
}

}  // namespace
