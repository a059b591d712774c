// The library's own interface in LINK_RT.dll under Wine: a port Windows does not have, and
// COM ports above 9 by name. What the Linux library's tests share with these is
// tests/integration/pdclink_calls_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link_rt/link_rt.h"
#include "link_rt/pdclink.h"
#include "tests/windows/wine_setup.h"

namespace {

using namespace wine_test;

// Closes the link at the end of the scope, also when a failed ASSERT returns early. In the loops
// below each name gets its own Link, so one is closed before the next name is opened.
struct Link {
    pdclink* link = nullptr;
    ~Link() { pdclink_close(link); }
};

TEST(PdclinkDll, AnUnknownPortIsAPortFailureWithAReason) {
    Link l;
    EXPECT_EQ(pdclink_open("COM8", nullptr, &l.link), PDCLINK_PORT_FAIL);
    EXPECT_STRNE(pdclink_error(l.link), "");
}

// COM12 is COM1's PDC under a two-digit number, which Windows opens only as \\.\COM12.
TEST(PdclinkDll, ComPortsAboveNineOpenByName) {
    // With the escapes read, the last two are \\.\COM12 and \\.\cOm12, so both the bare name and
    // the device path are tried in mixed case.
    for (const char* name : {"COM12", "com12", "\\\\.\\COM12", "\\\\.\\cOm12"}) {
        Link l;
        ASSERT_EQ(pdclink_open(name, nullptr, &l.link), PDCLINK_OK)
            << name << ": " << pdclink_error(l.link);
        char serial[32] = {};
        EXPECT_EQ(pdclink_serial_number(l.link, serial, sizeof serial), PDCLINK_OK) << name;
        EXPECT_STREQ(serial, "SN-12345") << name;
    }
    // COM012 has the digits of a working port behind a leading zero and must still fail, so the
    // name is not simply read as a number.
    for (const char* name : {"COM256", "COM012", "COM13"}) {
        Link l;
        EXPECT_EQ(pdclink_open(name, nullptr, &l.link), PDCLINK_PORT_FAIL) << name;
        EXPECT_STRNE(pdclink_error(l.link), "") << name;
    }
}

// What the PC folder holds at each report of a copy into it, while the file is not yet there.
struct WhileWriting {
    fs::path folder;
    // Counts only the reports made before H.DAT is there, so that it can be compared with
    // hidden_temporaries.
    int reports = 0;
    int hidden_temporaries = 0;
};

// Runs inside pdclink_get() at each progress report, with the test's WhileWriting as user. It
// returns 0 on both paths, and the test expects the copy to run to its end with that.
int LookWhileWriting(const pdclink_progress*, void* user) {
    auto& seen = *static_cast<WhileWriting*>(user);
    const auto names = NamesIn(seen.folder);
    if (std::find(names.begin(), names.end(), "H.DAT") != names.end()) return 0;
    ++seen.reports;
    // Counts each match, so a second temporary would push the total above reports, and a missing
    // or visible one would leave it below.
    for (const auto& name : names)
        if (name.starts_with(".H.DAT.caddis-") && IsHidden(seen.folder / name))
            ++seen.hidden_temporaries;
    return 0;
}

TEST(PdclinkDll, ACopyToThePcWritesAHiddenTemporaryAndAFileThatIsNot) {
    const Bytes content = RandomBytes(200 * 1024, 12);
    WriteBytes(Pdc("C/HIDE/H.DAT"), content);
    // Declared before the Link, so it is destroyed after the link that holds its address has been
    // closed.
    WhileWriting seen{Pc("HIDE")};
    fs::create_directories(seen.folder);
    Link l;
    ASSERT_EQ(pdclink_open("COM1", nullptr, &l.link), PDCLINK_OK) << pdclink_error(l.link);
    ASSERT_EQ(pdclink_set_progress(l.link, LookWhileWriting, &seen), PDCLINK_OK);
    ASSERT_EQ(pdclink_get(l.link, "C:\\HIDE\\H.DAT", (seen.folder / "H.DAT").string().c_str()),
              PDCLINK_OK)
        << pdclink_error(l.link);
    // Without this check a copy that never reported would pass the next one as 0 == 0.
    EXPECT_GT(seen.reports, 0);
    EXPECT_EQ(seen.hidden_temporaries, seen.reports) << "one hidden temporary at every report";
    EXPECT_EQ(ReadBytes(seen.folder / "H.DAT"), content);
    EXPECT_FALSE(IsHidden(seen.folder / "H.DAT"));
    EXPECT_EQ(NamesIn(seen.folder), std::vector<std::string>{"H.DAT"});
}

TEST(PdclinkDll, CopiesBothWaysInAPcFolderPastMaxPath) {
    const fs::path deep = DeepFolder(Pc("LONG"));
    // Different seeds and sizes keep the two files apart, so a mix-up of the directions would
    // show.
    const Bytes got = RandomBytes(100 * 1024, 21), put = RandomBytes(70 * 1024, 22);
    WriteBytes(Pdc("C/LONG/GOT.DAT"), got);
    WriteBytes(deep / "PUT.DAT", put);
    Link l;
    ASSERT_EQ(pdclink_open("COM1", nullptr, &l.link), PDCLINK_OK) << pdclink_error(l.link);
    ASSERT_EQ(pdclink_get(l.link, "C:\\LONG\\GOT.DAT", (deep / "GOT.DAT").string().c_str()),
              PDCLINK_OK)
        << pdclink_error(l.link);
    EXPECT_EQ(ReadBytes(deep / "GOT.DAT"), got);
    ASSERT_EQ(pdclink_put(l.link, (deep / "PUT.DAT").string().c_str(), "C:\\LONG"), PDCLINK_OK)
        << pdclink_error(l.link);
    EXPECT_EQ(ReadBytes(Pdc("C/LONG/PUT.DAT")), put);
}

TEST(PdclinkDll, TheOldInterfaceKeepsComOneToNine) {
    EXPECT_EQ(TX_OpenPort(0, 12, 13, 8, 0, 1), LINK_RT_BAD_ARGUMENT);
    // Port 1 opens right after the refused 12, so the refusal must not leave the interface
    // unusable.
    ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK);
    EXPECT_EQ(TX_ClosePort(), LINK_RT_OK);
}

}  // namespace
