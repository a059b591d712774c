// The connection panel: port type, opening and closing the link, the cradle's texts and the
// serial number. The enabled states of the device controls are the only record of the link.
#include <cstring>

#include "app/caddis_dlg.h"
#include "link_rt/link_rt.h"
#include "panels/format_text.h"

namespace {

// Controls that follow the link, in the order they are set; the value is the state after an
// open, a close sets the other. Req_DefragDisk is enabled with the link too: its command is
// useless otherwise.
struct LinkControl {
    int id;
    BOOL enabled_when_open;
};

constexpr LinkControl kLinkControls[] = {
    {IDC_OPEN_PORT, FALSE}, {IDC_CLOSE_PORT, TRUE}, {IDC_REQ_DIR, TRUE},     {IDC_PC_DIRS, TRUE},
    {IDC_PC_FILES, TRUE},   {IDC_FORMAT_C, TRUE},   {IDC_FORMAT_D, TRUE},    {IDC_DEFRAG, TRUE},
    {IDC_FIRMWARE, TRUE},   {IDC_SET_DATE, TRUE},   {IDC_SERIALNO, TRUE},    {IDC_FILE_PATH, TRUE},
    {IDC_DIR_PATH, TRUE},   {IDC_FILE_EXIST, TRUE}, {IDC_DIR_EXIST, TRUE},   {IDC_PDC_DIRS, TRUE},
    {IDC_PDC_FILES, TRUE},  {IDC_PDC_INFO, TRUE},   {IDC_PORT_RS232, FALSE}, {IDC_PORT_USB, FALSE},
    {IDC_COM_PORT, FALSE},
};

constexpr int kSerialNumberSize = 20;

}  // namespace

void CCaddisDlg::OnRadioPortType() {
    UpdateData(TRUE);
    if (m_nPortType == 0) {
        GetDlgItem(IDC_CRADLE_VERSION)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_CRADLE_LABEL)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_USB_DEVICE)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_COM_PORT)->ShowWindow(SW_SHOW);
    } else {
        GetDlgItem(IDC_CRADLE_VERSION)->ShowWindow(SW_SHOW);
        GetDlgItem(IDC_CRADLE_LABEL)->ShowWindow(SW_SHOW);
        GetDlgItem(IDC_USB_DEVICE)->ShowWindow(SW_SHOW);
        GetDlgItem(IDC_COM_PORT)->ShowWindow(SW_HIDE);
    }
}

void CCaddisDlg::OnButOpenPort() {
    UpdateData(TRUE);
    if (m_nPortType == 1) {
        if (TX_OpenPort(1, 0, 0, 0, 0, 0) != LINK_RT_OK) {
            GetDlgItem(IDC_USB_DEVICE)->SetWindowText("");
            return;
        }
        const char* device = USB_GetDeviceName();
        GetDlgItem(IDC_USB_DEVICE)->SetWindowText(device ? device : "");
        // The first answer gives the tenths, the second the whole number.
        const int tenths = USB_GetDeviceVer() % 10;
        const int whole = USB_GetDeviceVer() / 10;
        GetDlgItem(IDC_CRADLE_VERSION)->SetWindowText(panels::FormatText("%d.%d", whole, tenths));
    } else if (m_nPortType == 0) {
        const int index = m_cbComPort.GetCurSel();
        if (TX_OpenPort(0, index + 1, 13, 8, 0, 1) != LINK_RT_OK) return;
        GetDlgItem(IDC_USB_DEVICE)->SetWindowText("");
    } else {
        return;
    }
    for (const LinkControl& control : kLinkControls) {
        GetDlgItem(control.id)->EnableWindow(control.enabled_when_open);
    }
}

void CCaddisDlg::OnButClosePort() {
    TX_ClosePort();
    for (const LinkControl& control : kLinkControls) {
        GetDlgItem(control.id)->EnableWindow(!control.enabled_when_open);
    }
}

void CCaddisDlg::OnButSerialNum() {
    char serial[kSerialNumberSize];
    std::memset(serial, 0, sizeof serial);
    if (Req_SerialNumber(serial) == LINK_RT_OK) {
        // A library that fills all 20 bytes leaves no zero byte: show those 20 and no more.
        GetDlgItem(IDC_SERIALNO_TEXT)->SetWindowText(panels::FormatText("%.20s", serial));
        return;
    }
    GetDlgItem(IDC_SERIALNO_TEXT)->SetWindowText("");
    AfxMessageBox("Can't get any serial number");
}
