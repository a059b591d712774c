// The operator's typical run and the dialog's other commands, end to end: what the widgets show,
// what the message boxes say and what lands on disk on both sides.
#include <algorithm>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;

Items Sorted(Items items) {
    std::sort(items.begin(), items.end());
    return items;
}

class OperatorRun : public EndToEnd {
protected:
    void PreparePcDrive() override {
        fs::create_directories(Pc("BACKUP"));
        WriteText(Pc("EXPORT/ORDERS.CSV"), "id;qty\n1;5\n");
    }
};

TEST_F(OperatorRun, UploadDownloadDeleteFormatQueriesAndSerialNumber) {
    const std::string scan = RandomText(300 * 1024 + 5, 1);
    const std::string test = RandomText(1000, 2);
    WriteText(Pdc("C/DATA/SCAN1.DAT"), scan);
    WriteText(Pdc("C/DATA/TEST.DAT"), test);
    WriteText(Pdc("D/LOG/DAY1.LOG"), "day one\n");
    fs::create_directories(Pdc("D/SCANS"));
    ASSERT_NO_FATAL_FAILURE(OpenOnThirdComItem({"--serial-number", "SN-E2E-0042"}));

    // Req_Dir, a directory, Dir Folder.
    Click(dlg, IDC_REQ_DIR);
    EXPECT_EQ(Sorted(ListOf(IDC_PDC_DIRS)), (Items{"C:\\DATA", "D:\\LOG", "D:\\SCANS"}));
    Select(IDC_PDC_DIRS, "C:\\DATA");
    Click(dlg, IDC_DIR_FOLDER);
    EXPECT_EQ(Sorted(ListOf(IDC_PDC_FILES)), (Items{"SCAN1.DAT", "TEST.DAT"}));

    // Files selected, a PC folder, upload: they appear in the PC list, byte-exact on disk.
    Select(IDC_PDC_FILES, "SCAN1.DAT");
    Select(IDC_PDC_FILES, "TEST.DAT");
    Select(IDC_PC_DIRS, "BACKUP");
    EXPECT_TRUE(ListOf(IDC_PC_FILES).empty());
    ASSERT_TRUE(Enabled(IDC_UPLOAD));
    Click(dlg, IDC_UPLOAD);
    EXPECT_EQ(messages.Texts(), Items{});
    EXPECT_EQ(Sorted(ListOf(IDC_PC_FILES)), (Items{"SCAN1.DAT", "TEST.DAT"}));
    EXPECT_TRUE(ReadText(Pc("BACKUP/SCAN1.DAT")) == scan);
    EXPECT_TRUE(ReadText(Pc("BACKUP/TEST.DAT")) == test);

    // Download them back to another directory.
    Select(IDC_PC_FILES, "SCAN1.DAT");
    Select(IDC_PC_FILES, "TEST.DAT");
    Select(IDC_PDC_DIRS, "D:\\SCANS");
    ASSERT_TRUE(Enabled(IDC_DOWNLOAD));
    Click(dlg, IDC_DOWNLOAD);
    EXPECT_EQ(messages.Texts(), Items{});
    EXPECT_EQ(Sorted(ListOf(IDC_PDC_FILES)), (Items{"SCAN1.DAT", "TEST.DAT"}))
        << "the directory is listed again after the download";
    EXPECT_TRUE(ReadText(Pdc("D/SCANS/SCAN1.DAT")) == scan);
    EXPECT_TRUE(ReadText(Pdc("D/SCANS/TEST.DAT")) == test);

    // Delete one of them.
    Select(IDC_PDC_FILES, "TEST.DAT");
    ASSERT_TRUE(Enabled(IDC_DELETE_FILE));
    Click(dlg, IDC_DELETE_FILE);
    EXPECT_EQ(messages.Texts(), Items{});
    EXPECT_EQ(ListOf(IDC_PDC_FILES), (Items{"SCAN1.DAT"}));
    EXPECT_FALSE(fs::exists(Pdc("D/SCANS/TEST.DAT")));

    // The existence queries with the paths the dialog starts with.
    EXPECT_EQ(Text(IDC_FILE_PATH), "c:\\data\\test.dat");
    EXPECT_EQ(Text(IDC_DIR_PATH), "c:\\data");
    Click(dlg, IDC_FILE_EXIST);
    Click(dlg, IDC_DIR_EXIST);
    EXPECT_EQ(messages.Texts(), (Items{"The file \"c:\\data\\test.dat\" has already existed.",
                                       "The directory \"c:\\data\" has already existed."}));
    messages.Clear();

    // The serial number.
    Click(dlg, IDC_SERIALNO);
    EXPECT_EQ(Text(IDC_SERIALNO_TEXT), "SN-E2E-0042");

    // Format Disk D of PDC: drive D is emptied; the roots are listed again after the message,
    // and an empty drive D ends that listing with its own message and an empty list.
    Click(dlg, IDC_FORMAT_D);
    EXPECT_EQ(messages.Texts(), (Items{"Formatting the disk D drive succeeds.",
                                       "No files in this path (OnButReqDir)"}));
    EXPECT_EQ(ListOf(IDC_PDC_DIRS), Items{});
    EXPECT_TRUE(fs::is_empty(Pdc("D")));
    EXPECT_TRUE(fs::exists(Pdc("C/DATA/TEST.DAT")));
}

TEST_F(OperatorRun, UsbOpenShowsTheCradlesNameAndVersion) {
    ASSERT_TRUE(
        sim.Start({"--cradle", "--cradle-name", "Caddis Cradle", "--cradle-version", "23"}));
    ::setenv("LINK_RT_USB", sim.Link().c_str(), 1);
    Click(dlg, IDC_PORT_USB);
    Click(dlg, IDC_OPEN_PORT);
    ASSERT_TRUE(Enabled(IDC_REQ_DIR)) << "the link did not open";
    EXPECT_EQ(Text(IDC_USB_DEVICE), "Caddis Cradle");
    EXPECT_EQ(Text(IDC_CRADLE_VERSION), "2.3");
    EXPECT_TRUE(messages.Texts().empty());
}

}  // namespace
}  // namespace caddis_test
