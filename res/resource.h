// Resource identifiers of the Caddis dialog: templates, controls, strings, icon and the
// system-menu command. Control numbers are the ones the main template gives its items.
#pragma once

// Templates, strings and the icon.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_CADDIS_DIALOG 102
#define IDD_PROGRESS 103
#define IDR_MAINFRAME 128

// System-menu command of the About item (the low four bits stay free for the system).
#define IDM_ABOUTBOX 0x0010

// Common commands.
#define IDOK 1
#define IDCANCEL 2
#define ID_HELP 57670

// Main dialog controls.
#define IDC_OPEN_PORT 1005
#define IDC_DLL_VERSION 1007
#define IDC_CLOSE_PORT 1008
#define IDC_PORT_RS232 1012
#define IDC_PORT_USB 1013
#define IDC_COM_PORT 1014
#define IDC_USB_DEVICE 1020
#define IDC_PDC_FILES 1021
#define IDC_PDC_DIRS 1022
#define IDC_PC_FILES 1023
#define IDC_UPLOAD 1024
#define IDC_DOWNLOAD 1025
#define IDC_REQ_DIR 1026
#define IDC_DELETE_FILE 1027
#define IDC_DIR_FOLDER 1028
#define IDC_PC_DIRS 1029
#define IDC_FORMAT_C 1030
#define IDC_FORMAT_D 1031
#define IDC_DEFRAG 1032
#define IDC_DIR_FILE 1033
#define IDC_CRADLE_VERSION 1034
#define IDC_FILE_EXIST 1035
#define IDC_FILE_PATH 1036
#define IDC_DIR_EXIST 1037
#define IDC_SERIALNO 1038
#define IDC_DIR_PATH 1039
#define IDC_FIRMWARE 1040
#define IDC_SET_DATE 1041
#define IDC_SERIALNO_TEXT 1042
#define IDC_PDC_INFO 1043
#define IDC_CRADLE_LABEL 1047

// About box controls.
#define IDC_VERSION_TEXT 1048

// Progress window controls.
#define IDC_PROGRESS_STEP 1049
#define IDC_PROGRESS_BAR 1050
#define IDC_PROGRESS_BYTES 1051
#define IDC_PROGRESS_RATE 1052
