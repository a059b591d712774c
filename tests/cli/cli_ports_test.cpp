// caddis-cli ports: the cradle table the build made from cli/dock/cradle-ids, the table and JSON
// made from port records (fake ones, so that a cradle, a hostile USB string and unknown facts
// are all there), what the system says of a pseudo-terminal and of paths that are no terminal,
// and the command run whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli/dock/cradle_ids.h"
#include "cli/ports.h"
#include "link_rt/pdclink.h"
#include "tests/cli/cli_process.h"
#include "tests/support/build_paths.h"
#include "tests/support/mute_port.h"
#include "tests/support/temp_root.h"

namespace cli {
namespace {

using caddis_test::JsonPick;
using caddis_test::RunCli;

// One parsed row of the id list. The description owns its text, because the reader reuses one line
// buffer for the whole file.
struct ListedId {
    unsigned vendor, product;
    std::string description;
};

// cli/dock/cradle-ids read here on its own, for what the build made of it.
std::vector<ListedId> ListedCradleIds() {
    // If the file cannot be opened, the loop below reads nothing and the result is empty, which
    // the test refuses before it compares anything.
    std::ifstream in(caddis_test::BuildPath("CADDIS_SOURCE_DIR") + "/cli/dock/cradle-ids");
    // The whole line must match, so blank lines and anything else that does not start with two
    // four-digit hex ids are skipped without a word. The last group ends on a non-space, which
    // drops trailing blanks: "1209:0001  Desk unit  " gives 0x1209, 0x0001 and "Desk unit".
    const std::regex row(R"(([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4})\s+(.*\S)\s*)");
    std::vector<ListedId> ids;
    std::string line;
    std::smatch m;
    // The match refers into the line buffer, so each row's values must be copied out before the
    // next getline overwrites it.
    while (std::getline(in, line))
        if (std::regex_match(line, m, row))
            ids.push_back({static_cast<unsigned>(std::stoul(m[1], nullptr, 16)),
                           static_cast<unsigned>(std::stoul(m[2], nullptr, 16)), m[3]});
    return ids;
}

TEST(CradleIds, TheTableIsTheList) {
    const auto listed = ListedCradleIds();
    const auto table = dock::CradleIds();
    ASSERT_FALSE(listed.empty());
    // The loop indexes both sides by the list's length, so a difference in size has to stop the
    // test here.
    ASSERT_EQ(table.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(table[i].vendor, listed[i].vendor) << i;
        EXPECT_EQ(table[i].product, listed[i].product) << i;
        EXPECT_EQ(table[i].description, listed[i].description) << i;
        // Compares addresses, not contents: the lookup must return the table's own entry. An id
        // pair listed twice would fail here, since one lookup cannot return both entries.
        EXPECT_EQ(dock::FindCradle(table[i].vendor, table[i].product), &table[i]);
    }
    EXPECT_EQ(dock::FindCradle(0x0403, 0x6001), nullptr);  // an FTDI adapter, no cradle
}

// A listed cradle, a USB adapter whose strings try to steer the terminal, and a native port
// of which nothing more is known.
std::vector<PortFacts> FakePorts() {
    // Takes whatever row stands first in the list, so the record counts as a cradle by the real
    // table. The tests below expect 1209:0001, so putting another row first breaks them.
    const auto cradle = dock::CradleIds().front();
    PortFacts docked{.path = "/dev/ttyACM0",
                     .by_id = "/dev/serial/by-id/usb-Caddis_Cradle_SN-7-if00",
                     .driver = "cdc_acm",
                     .transport = Transport::kUsb,
                     .usb = UsbIds{cradle.vendor, cradle.product},
                     .usb_serial = "SN-7",
                     .usb_product = "Cradle",
                     .usb_manufacturer = "Caddis"};
    // The serial number holds a real ESC byte followed by the clear-screen sequence, and the ü
    // makes the product name longer in bytes than in characters, which would upset padding counted
    // in bytes.
    PortFacts adapter{.path = "/dev/ttyUSB0",
                      .by_id = "",
                      .driver = "ftdi_sio",
                      .transport = Transport::kUsb,
                      .usb = UsbIds{0x0403, 0x6001},
                      .usb_serial = "A1\x1b[2J",
                      .usb_product = "Fünf Ports",
                      .usb_manufacturer = ""};
    PortFacts native;
    // Only the path is set. The other fields keep their defaults, and the JSON test relies on the
    // default transport being native.
    native.path = "/dev/ttyS0";
    return {docked, adapter, native};
}

// Where each of the line's columns starts: after two spaces or more.
std::vector<std::size_t> ColumnStarts(const std::string& line) {
    std::vector<std::size_t> starts = {0};
    std::size_t column = 0;  // in characters, not bytes
    for (std::size_t at = 0; at < line.size(); ++column) {
        // A single space stays inside its column, so "Fünf Ports" is one cell. Only two spaces or
        // more begin a new one.
        if (line.compare(at, 2, "  ") == 0) {
            while (at < line.size() && line[at] == ' ') ++at, ++column;
            starts.push_back(column);
            continue;
        }
        // A byte whose top two bits are set leads a multi-byte UTF-8 character: 0xC3 >> 6 is 3, so
        // ü moves two bytes but one column. This suits two-byte characters, and the fake records
        // hold no longer ones.
        at += (static_cast<unsigned char>(line[at]) >> 6) == 3 ? 2 : 1;  // ü is two bytes
    }
    return starts;
}

TEST(PortTable, AlignedWithDashesForWhatIsUnknownAndTheCradleMarked) {
    const auto lines = PortTable(FakePorts());
    // A header and one line for each of the three records.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("PORT ", 0), 0u) << lines[0];
    const auto starts = ColumnStarts(lines[0]);
    ASSERT_EQ(starts.size(), 9u) << lines[0];
    for (const auto& line : lines) {
        // A cell left blank would merge two gaps into one and lose a start, so this also proves
        // that every cell holds something.
        EXPECT_EQ(ColumnStarts(line), starts) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << "a control byte reached the table";
        EXPECT_NE(line.back(), ' ') << line;
    }
    EXPECT_NE(lines[1].find("1209:0001"), std::string::npos) << lines[1];
    // The search is case-sensitive and wants a space on both sides, so neither the product name
    // "Cradle" nor the by-id path can satisfy it.
    EXPECT_NE(lines[1].find(" cradle "), std::string::npos) << lines[1];
    // The ESC byte must appear as the four visible characters \x1b, with the rest of the string
    // kept.
    EXPECT_NE(lines[2].find("A1\\x1b[2J"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("Fünf Ports"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].find("cradle"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], std::regex_replace(lines[3], std::regex("[^ /a-zA-Z0-9-]"), ""));
    // Of the nine columns only the path and the transport are known, which leaves seven dashes.
    // Neither "/dev/ttyS0" nor "native" contains one of its own.
    EXPECT_EQ(std::count(lines[3].begin(), lines[3].end(), '-'), 7) << lines[3];
}

TEST(PortsJson, OneObjectAPortNullForWhatIsUnknown) {
    // Each expression over the document and its value as JSON, read by one python3.
    const struct {
        // Python evaluates the escapes in these expressions, so the serial number is compared with
        // a real ESC byte: the JSON carries the string unchanged, where the table shows it
        // escaped.
        const char* expression;
        const char* value;
    } cases[] = {
        {"len(d)", "3"},
        {"d[0]['cradle']", "true"},
        {"d[0]['vendor_id'] + ':' + d[0]['product_id']", "\"1209:0001\""},
        {"d[0]['serial_number']", "\"SN-7\""},
        {"d[0]['by_id']", "\"/dev/serial/by-id/usb-Caddis_Cradle_SN-7-if00\""},
        {"d[0]['transport']", "\"usb\""},
        {"d[1]['cradle']", "false"},
        {"d[1]['serial_number'] == 'A1\\x1b[2J'", "true"},
        {"d[1]['product'] == 'F\\u00fcnf Ports'", "true"},
        {"d[1]['manufacturer']", "null"},
        {"d[2]['transport']", "\"native\""},
        {"[d[2][k] for k in ('by_id', 'driver', 'vendor_id', 'product_id', 'product')]",
         "[null, null, null, null, null]"},
    };
    std::string expressions, values;
    for (const auto& c : cases) {
        expressions += std::string(expressions.empty() ? "" : ", ") + c.expression;
        values += std::string(values.empty() ? "" : ", ") + c.value;
    }
    // Both sides are joined in the same order with ", ", so the first two cases alone would ask
    // for [len(d), d[0]['cradle']] and expect [3, true].
    EXPECT_EQ(JsonPick(PortsJson(FakePorts()).Dump(), "[" + expressions + "]"), "[" + values + "]");
}

TEST(DescribePort, APseudoTerminalByItsPathOrALinkToIt) {
    caddis_test::MutePort pty;
    caddis_test::TempRoot root;
    const auto link = root.Path() / "line";
    std::filesystem::create_symlink(pty.Path(), link);
    for (const std::string& path : {pty.Path(), link.string()}) {
        const auto described = DescribePort(path);
        ASSERT_TRUE(described) << path << ": " << described.Error().why;
        // The path comes back as it was given: a link is not replaced by its target.
        EXPECT_EQ(described->path, path);
        EXPECT_EQ(described->transport, Transport::kPseudoTerminal);
        EXPECT_FALSE(described->usb);
        EXPECT_FALSE(IsCradle(*described));
    }
}

TEST(DescribePort, WhatIsNoTerminalIsABadArgument) {
    caddis_test::TempRoot root;
    caddis_test::WriteText(root.Path() / "file", "x");
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {(root.Path() / "file").string(), "not a terminal"},
        {root.Path().string(), "not a terminal"},
        {"/dev/null", "not a terminal"},
        {(root.Path() / "none").string(), "no such file"},
    };
    for (const auto& c : cases) {
        const auto described = DescribePort(c.path);
        ASSERT_FALSE(described) << c.path;
        // All four cases share one code, so only the reason tells a missing file from one that is
        // no terminal. /dev/null shows that being a character device is not enough.
        EXPECT_EQ(described.Error().code, PDCLINK_BAD_ARGUMENT) << c.path;
        EXPECT_EQ(described.Error().why, c.why) << c.path;
    }
}

// Whatever this machine has (a container may have no serial port at all): each one a device
// path, USB facts only on USB, a cradle only by listed ids.
TEST(ListPorts, ThisMachinesPortsAreDevicesWithConsistentFacts) {
    const auto listed = ListPorts();
    ASSERT_TRUE(listed) << listed.Error().why;
    // Plain string order, in which ttyS10 comes before ttyS2.
    EXPECT_TRUE(std::is_sorted(listed->begin(), listed->end(),
                               [](const auto& a, const auto& b) { return a.path < b.path; }));
    for (const auto& port : *listed) {
        EXPECT_EQ(port.path.rfind("/dev/", 0), 0u) << port.path;
        // DescribePort accepts a pseudo-terminal when given its path, but the listing must not
        // offer one.
        EXPECT_NE(port.transport, Transport::kPseudoTerminal) << port.path;
        if (port.transport != Transport::kUsb) {
            EXPECT_FALSE(port.usb) << port.path;
            EXPECT_EQ(port.usb_serial + port.usb_product + port.usb_manufacturer, "");
        }
        // The ids are read only when present, so a port without USB facts must come out as no
        // cradle.
        EXPECT_EQ(IsCradle(port),
                  port.usb && dock::FindCradle(port.usb->vendor, port.usb->product) != nullptr);
        if (!port.by_id.empty()) {
            // The by-id name is a link, so both names are resolved before comparing. A dangling
            // link makes canonical throw, which fails the test.
            EXPECT_EQ(std::filesystem::canonical(port.by_id),
                      std::filesystem::canonical(port.path));
        }
    }
}

// --- The command, run whole.

TEST(PortsCommand, ListsThisMachineAsATableAndAsJson) {
    const auto table = RunCli({"ports"});
    ASSERT_EQ(table.exit, 0) << table.err;
    EXPECT_EQ(table.err, "");
    const auto json = RunCli({"--json", "ports"});
    ASSERT_EQ(json.exit, 0) << json.err;
    const std::string count = JsonPick(json.out, "len(d)");
    if (count == "0") {
        EXPECT_EQ(table.out, "no serial ports found\n");
    } else {
        // One line for the header and one for each port, so two ports make three lines. With none,
        // the message stands alone without a header.
        EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), std::stoi(count) + 1)
            << table.out;
    }
    // Pools the keys of all ports into one set, which must be exactly these ten names, or empty on
    // a machine without ports.
    EXPECT_EQ(JsonPick(json.out,
                       "sorted({k for p in d for k in p}) in ([], sorted(['path', "
                       "'by_id', 'driver', 'transport', 'vendor_id', 'product_id', "
                       "'serial_number', 'manufacturer', 'product', 'cradle']))"),
              "true");
}

TEST(PortsCommand, TellsOfTheTerminalsGivenAndRefusesTheRest) {
    caddis_test::MutePort pty;
    caddis_test::TempRoot root;
    const std::string file = (root.Path() / "notes.txt").string();
    caddis_test::WriteText(file, "x");

    // One good and one bad argument together: the terminal is still described on stdout, the file
    // is refused on stderr, and the exit code reports the refusal.
    const auto told = RunCli({"ports", pty.Path(), file});
    EXPECT_EQ(told.exit, 2);
    EXPECT_NE(told.out.find(pty.Path() + "  pseudo-terminal"), std::string::npos) << told.out;
    EXPECT_EQ(told.err, "caddis-cli: " + file + ": not a terminal\n");

    const auto json = RunCli({"--json", "ports", pty.Path()});
    ASSERT_EQ(json.exit, 0) << json.err;
    // Python tuples are written as JSON arrays, hence the nested brackets for a single port.
    EXPECT_EQ(JsonPick(json.out, "[(p['path'], p['transport'], p['cradle']) for p in d]"),
              "[[\"" + pty.Path() + "\", \"pseudo-terminal\", false]]");
    const auto refused = RunCli({"--json", "ports", file});
    EXPECT_EQ(refused.exit, 2);
    EXPECT_EQ(JsonPick(refused.err, "d['errors'][0]['message']"), "not a terminal");

    const auto with_port = RunCli({"--port", "COM1", "ports"});
    EXPECT_EQ(with_port.exit, 2);
    EXPECT_NE(with_port.err.find("takes no --port"), std::string::npos) << with_port.err;
}

}  // namespace
}  // namespace cli
