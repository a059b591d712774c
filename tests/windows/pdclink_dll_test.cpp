// The library's own interface in LINK_RT.dll under Wine: a link by port name, its listing as
// records, transfers between the PDC and Windows paths, progress and a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "link_rt/pdclink.h"
#include "tests/integration/link_rt_calls.h"
#include "tests/windows/wine_setup.h"

namespace {

using namespace wine_test;

struct Link {
    pdclink* link = nullptr;
    ~Link() { pdclink_close(link); }
};

TEST(PdclinkDll, OpensListsAndCopiesWithWindowsPaths) {
    WriteText(Pdc("C/OWN/A.DAT"), "first");
    const Bytes content = RandomBytes(300 * 1024, 7);
    WriteBytes(Pc("OWN/SEND.DAT"), content);
    Link l;
    ASSERT_EQ(pdclink_open("COM1", nullptr, &l.link), PDCLINK_OK) << pdclink_error(l.link);
    pdclink_identity device{};
    ASSERT_EQ(pdclink_handshake(l.link, &device), PDCLINK_OK);
    EXPECT_STREQ(device.serial_number, caddis_test::kSerialNumber);

    pdclink_entry* entries = nullptr;
    size_t count = 0;
    ASSERT_EQ(pdclink_list(l.link, "C:\\OWN", &entries, &count), PDCLINK_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(entries[0].name, "A.DAT");
    EXPECT_EQ(entries[0].size, 5u);
    pdclink_free_list(entries);

    // Its PC paths are the host's own: a Windows path, not one under "C:\".
    std::atomic<int> reports{0};
    pdclink_set_progress(
        l.link,
        [](const pdclink_progress*, void* user) {
            ++*static_cast<std::atomic<int>*>(user);
            return 0;
        },
        &reports);
    const std::string sent = Pc("OWN/SEND.DAT").string();
    ASSERT_EQ(pdclink_put(l.link, sent.c_str(), "C:\\OWN"), PDCLINK_OK) << pdclink_error(l.link);
    EXPECT_EQ(ReadBytes(Pdc("C/OWN/SEND.DAT")), content);
    const std::string back = Pc("OWN/BACK.DAT").string();
    ASSERT_EQ(pdclink_get(l.link, "C:\\OWN\\SEND.DAT", back.c_str()), PDCLINK_OK)
        << pdclink_error(l.link);
    EXPECT_EQ(ReadBytes(Pc("OWN/BACK.DAT")), content);
    EXPECT_GE(reports.load(), 4) << "each file's first and last report at least";
}

// The file's first report stops it: over a pseudo-terminal the whole file takes less time
// than the reports' interval.
TEST(PdclinkDll, ACancelFromTheProgressStopsTheCallAndTheLinkGoesOn) {
    WriteBytes(Pdc("C/STOP/BIG.DAT"), RandomBytes(512 * 1024, 11));
    Link l;
    ASSERT_EQ(pdclink_open("COM1", nullptr, &l.link), PDCLINK_OK) << pdclink_error(l.link);
    pdclink_set_progress(
        l.link, [](const pdclink_progress*, void*) { return 1; }, nullptr);
    const std::string target = Pc("STOP/BIG.DAT").string();
    fs::create_directories(Pc("STOP"));
    EXPECT_EQ(pdclink_get(l.link, "C:\\STOP\\BIG.DAT", target.c_str()), PDCLINK_CANCELLED);
    EXPECT_FALSE(fs::exists(Pc("STOP/BIG.DAT"))) << "nothing under the file's name";
    pdclink_set_progress(l.link, nullptr, nullptr);
    EXPECT_EQ(pdclink_file_exists(l.link, "C:\\STOP\\BIG.DAT"), PDCLINK_OK);
}

TEST(PdclinkDll, AnUnknownPortIsAPortFailureWithAReason) {
    Link l;
    EXPECT_EQ(pdclink_open("COM8", nullptr, &l.link), PDCLINK_PORT_FAIL);
    EXPECT_STRNE(pdclink_error(l.link), "");
}

}  // namespace
