// The library's own interface against an emulated PDC, on Linux and under Wine alike
// (link_rt_calls.h): a link by port name, its listing as records, transfers between the PDC
// and the host's own paths, progress and a cancel.
#include <atomic>
#include <string>

#include "link_rt/pdclink.h"
#include "tests/integration/link_rt_calls.h"
#include "tests/support/file_text.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;

using PdclinkCalls = LinkRtCalls;

struct Link {
    pdclink* link = nullptr;
    ~Link() { pdclink_close(link); }
};

TEST_F(PdclinkCalls, OpensListsAndCopiesWithTheHostsPaths) {
    WriteText(OnPdc("C/OWN/A.DAT"), "first");
    const std::string content = RandomText(300 * 1024, 7);
    WriteText(OnPc("OWN/SEND.DAT"), content);
    Link l;
    const std::string port = PortOf();
    ASSERT_EQ(pdclink_open(port.c_str(), nullptr, &l.link), PDCLINK_OK) << pdclink_error(l.link);
    pdclink_identity device{};
    ASSERT_EQ(pdclink_handshake(l.link, &device), PDCLINK_OK);
    EXPECT_STREQ(device.serial_number, kSerialNumber);

    pdclink_entry* entries = nullptr;
    size_t count = 0;
    ASSERT_EQ(pdclink_list(l.link, "C:\\OWN", &entries, &count), PDCLINK_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(entries[0].name, "A.DAT");
    EXPECT_EQ(entries[0].size, 5u);
    pdclink_free_list(entries);

    // Its PC paths are the host's own, not ones under "C:\".
    std::atomic<int> reports{0};
    pdclink_set_progress(
        l.link,
        [](const pdclink_progress*, void* user) {
            ++*static_cast<std::atomic<int>*>(user);
            return 0;
        },
        &reports);
    const std::string sent = OnPc("OWN/SEND.DAT").string();
    ASSERT_EQ(pdclink_put(l.link, sent.c_str(), "C:\\OWN"), PDCLINK_OK) << pdclink_error(l.link);
    EXPECT_EQ(ReadText(OnPdc("C/OWN/SEND.DAT")), content);
    const std::string back = OnPc("OWN/BACK.DAT").string();
    ASSERT_EQ(pdclink_get(l.link, "C:\\OWN\\SEND.DAT", back.c_str()), PDCLINK_OK)
        << pdclink_error(l.link);
    EXPECT_EQ(ReadText(OnPc("OWN/BACK.DAT")), content);
    EXPECT_GE(reports.load(), 4) << "each file's first and last report at least";
}

// The file's first report stops it: over a pseudo-terminal the whole file takes less time
// than the reports' interval.
TEST_F(PdclinkCalls, ACancelFromTheProgressStopsTheCallAndTheLinkGoesOn) {
    WriteText(OnPdc("C/STOP/BIG.DAT"), RandomText(512 * 1024, 11));
    fs::create_directories(OnPc("STOP"));
    Link l;
    const std::string port = PortOf();
    ASSERT_EQ(pdclink_open(port.c_str(), nullptr, &l.link), PDCLINK_OK) << pdclink_error(l.link);
    pdclink_set_progress(
        l.link, [](const pdclink_progress*, void*) { return 1; }, nullptr);
    const std::string target = OnPc("STOP/BIG.DAT").string();
    EXPECT_EQ(pdclink_get(l.link, "C:\\STOP\\BIG.DAT", target.c_str()), PDCLINK_CANCELLED);
    EXPECT_FALSE(fs::exists(OnPc("STOP/BIG.DAT"))) << "nothing under the file's name";
    pdclink_set_progress(l.link, nullptr, nullptr);
    EXPECT_EQ(pdclink_file_exists(l.link, "C:\\STOP\\BIG.DAT"), PDCLINK_OK);
}

}  // namespace
}  // namespace caddis_test
