// The dock profile: what each device gets from good profiles, the one-line message for each
// kind of bad one, where the profile file is searched, and the example that ships beside it.
#include <gtest/gtest.h>

#include "cli/dock/profile.h"
#include "link_rt/pdclink.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_root.h"

namespace cli::dock {
namespace {

using caddis_test::TempRoot;
using caddis_test::WriteText;

// Checks the dock profile reader from text to result: parsing a string, choosing which file to
// read, and loading that file. Successful parses are asked for a serial number's settings, which
// one helper flattens to a string, so a whole device compares in one assertion. Failures are
// compared by their full message and, in most tests, their error code. The parsing tests need no
// files, while the search tests build a small tree under a temporary folder. This environment
// gives them a fixed home, an empty config folder and an /etc path meant not to exist, so the
// caller's own environment plays no part.
const ProfileEnvironment kOperator{"/home/op", "", "/nonexistent-etc"};

// A device's profile in one line, so that a case's expectation reads as the profile does.
std::string Described(const DeviceProfile& device) {
    // The into part is written even when empty, so a device with nothing set reads "into=". The
    // flags appear only when true, which makes a missing word in an expectation mean false.
    std::string out = "into=" + device.into;
    if (device.remove_after_copy) out += " remove";
    if (device.set_clock) out += " clock";
    for (const auto& rule : device.collect)
        out += " | collect " + rule.pdc_path + (rule.recursive ? " recursive" : "") + " @" +
               std::to_string(rule.line);
    for (const auto& rule : device.push)
        out += " | push " + rule.pc_path.string() + " -> " + rule.pdc_dir + " @" +
               std::to_string(rule.line);
    return out;
}

TEST(DockProfile, EachDeviceGetsTheTopLevelWithItsOwnKeysInstead) {
    const struct {
        const char* what;
        const char* text;
        // Docking belongs to the profile as a whole and not to a device, so it is compared apart
        // from the described string. A profile that leaves it out expects false.
        bool docking;
        // Pairs of a serial number and the described settings it should get. {serial} stays
        // unreplaced in into, because the lookup gives back the pattern as written.
        std::vector<std::pair<std::string, std::string>> serial_gets;
    } cases[] = {
        {"empty: nothing at all", "", false, {{"SN-1", "into="}}},
        {"the whole format",
         R"(docking = true
into = "/srv/scans/{serial}"
remove_after_copy = true
set_clock = true
[[collect]]
path = 'C:\SCANS\*.DAT'
[[collect]]
path = 'D:\LOGS'
recursive = true
[[push]]
path = "/srv/caddis/prices/*.DAT"
to = 'C:\DATA'
[device."SN-12345"]
remove_after_copy = false
[[device."SN-12345".collect]]
path = 'C:\ORDERS\*.TXT'
)",
         true,
         {{"SN-12345", "into=/srv/scans/{serial} clock | collect C:\\ORDERS\\*.TXT @16 | push "
                       "/srv/caddis/prices/*.DAT -> C:\\DATA @11"},
          {"SN-99", "into=/srv/scans/{serial} remove clock | collect C:\\SCANS\\*.DAT @6 | "
                    "collect D:\\LOGS recursive @8 | push /srv/caddis/prices/*.DAT -> C:\\DATA @11"},
          // Serial numbers are matched as the device gives them.
          {"sn-12345", "into=/srv/scans/{serial} remove clock | collect C:\\SCANS\\*.DAT @6 | "
                       "collect D:\\LOGS recursive @8 | push /srv/caddis/prices/*.DAT -> C:\\DATA @11"}}},
        {"PDC paths in their normal form, ~/ as the home folder",
         R"(into = "~/scans/{serial}"
collect = [{ path = 'c:\scans\' }, { path = 'd:', recursive = true }]
push = [{ path = "~/prices/*.dat", to = 'c:' }, { path = "~", to = 'd:\data\' }]
)",
         false,
         {{"SN-1", "into=/home/op/scans/{serial} | collect C:\\SCANS @2 | collect D:\\ recursive "
                   "@2 | push /home/op/prices/*.dat -> C:\\ @3 | push /home/op -> D:\\DATA @3"}}},
        {"a device's empty list empties it; what it leaves out stays",
         R"(set_clock = true
device.C3.set_clock = false
[[push]]
path = "/srv/p/*.DAT"
to = 'C:\DATA'
[device.A1]
push = []
[device."B2"]
into = "/srv/b2"
)",
         false,
         {{"A1", "into= clock"},
          {"B2", "into=/srv/b2 clock | push /srv/p/*.DAT -> C:\\DATA @4"},
          {"C3", "into= | push /srv/p/*.DAT -> C:\\DATA @4"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file name here is only a label for messages; the text comes from the case itself.
        const auto profile = ParseProfile(c.text, "dock.toml", kOperator);
        ASSERT_TRUE(profile) << profile.Error().why;
        EXPECT_EQ(profile->docking, c.docking);
        // One parsed profile answers for several serial numbers in turn. A serial without a table
        // of its own, such as SN-99, gets the plain top level.
        for (const auto& [serial, gets] : c.serial_gets)
            EXPECT_EQ(Described(profile->For(serial)), gets) << serial;
    }
}

TEST(DockProfile, EachFaultIsOneLineNamingItsPlace) {
    const struct {
        const char* text;
        // Compared whole, so rewording a message in the parser means changing it here as well.
        const char* message;
    } cases[] = {
        // TOML that does not parse: toml++ says what and where.
        {"into = \"C:\\SCANS\"\n",
         "dock.toml:1: Error while parsing string: unknown escape sequence '\\S'"},
        {"set_clock = true\n[[collect]\n",
         "dock.toml:2: Error while parsing table header: expected ']', saw '\\n'"},
        // Unknown keys, at each level.
        {"\nintoo = \"/srv\"\n",
         "dock.toml:2: unknown key intoo (known here: docking, into, remove_after_copy, "
         "set_clock, collect, push, device)"},
        {"[[collect]]\npath = 'C:\\A'\nrecurse = true\n",
         "dock.toml:3: unknown key recurse (known here: path, recursive)"},
        {"[[push]]\npath = '/srv/a'\nto = 'C:\\'\nfrom = 'x'\n",
         "dock.toml:4: unknown key from (known here: path, to)"},
        {"[device.\"SN-1\"]\ndevice = 3\n",
         "dock.toml:2: unknown key device (known here: into, remove_after_copy, set_clock, "
         "collect, push)"},
        {"[device.\"SN-1\"]\nset_clock = true\ndocking = true\n",
         "dock.toml:3: docking is top-level only, not per device"},
        // Values of the wrong type.
        {"set_clock = \"yes\"\n", "dock.toml:1: set_clock is true or false, not a string"},
        {"docking = 1\n", "dock.toml:1: docking is true or false, not an integer"},
        {"into = 3\n", "dock.toml:1: into is a string, not an integer"},
        {"[[collect]]\npath = 'C:\\A'\nrecursive = 'yes'\n",
         "dock.toml:3: recursive is true or false, not a string"},
        {"collect = 'C:\\A'\n",
         "dock.toml:1: collect is a list of tables ([[collect]]), not a string"},
        {"push = ['/srv/a']\n",
         "dock.toml:1: push is a list of tables ([[push]]), not a list holding a string"},
        {"[collect]\npath = 'C:\\A'\n",
         "dock.toml:1: collect is a list of tables ([[collect]]), not a table"},
        {"device = 1\n",
         "dock.toml:1: device is a table of [device.\"<serial>\"] tables, not an integer"},
        {"[device]\nSN-1 = 2\n", "dock.toml:2: device.\"SN-1\" is a table, not an integer"},
        {"[device.\"\"]\nset_clock = true\n", "dock.toml:1: device.\"\" names no serial number"},
        // What a rule needs.
        {"[[collect]]\nrecursive = true\n", "dock.toml:1: [[collect]] has no path"},
        {"\n[[push]]\npath = '/srv/a'\n", "dock.toml:2: [[push]] has no to"},
        // PDC paths.
        {"[[collect]]\npath = 'C:\\TOOLONGNAME\\A.DAT'\n",
         "dock.toml:2: collect path C:\\TOOLONGNAME\\A.DAT: not a PDC path: TOOLONGNAME is not an "
         "8.3 name (1 to 8 letters or digits, optionally a dot and 1 to 3 more)"},
        {"[[collect]]\npath = 'E:\\A'\n",
         "dock.toml:2: collect path E:\\A: not a PDC path: a PDC has drives C: and D: only"},
        {"[[collect]]\npath = 'C:/SCANS'\n",
         "dock.toml:2: collect path C:/SCANS: not a PDC path: a PDC path separates names with \\, "
         "as in C:\\DATA\\SCANS.DAT"},
        {"[[collect]]\npath = 'C:\\*\\A.DAT'\n",
         "dock.toml:2: collect path C:\\*\\A.DAT: a wildcard only in the last name"},
        {"[[collect]]\npath = 'C:\\SCANS\\*.DAT'\nrecursive = true\n",
         "dock.toml:2: collect path C:\\SCANS\\*.DAT: recursive takes a directory, not a wildcard"},
        {"[[push]]\npath = '/srv/a'\nto = 'C:\\DATA\\*.DAT'\n",
         "dock.toml:3: push to C:\\DATA\\*.DAT: not a directory path: a wildcard names files"},
        {"[[push]]\npath = '/srv/a'\nto = '/srv'\n",
         "dock.toml:3: push to /srv: not a PDC path: a PDC path separates names with \\, as in "
         "C:\\DATA\\SCANS.DAT"},
        // PC paths.
        {"[[push]]\npath = 'prices/*.DAT'\nto = 'C:\\'\n",
         "dock.toml:2: push path prices/*.DAT: not absolute: a PC path begins with / or ~/"},
        {"[[push]]\npath = '/srv/*/A.DAT'\nto = 'C:\\'\n",
         "dock.toml:2: push path /srv/*/A.DAT: a wildcard only in the last name"},
        {"into = '~op/scans'\n",
         "dock.toml:1: into ~op/scans: not absolute: a PC path begins with / or ~/"},
        // Placeholders.
        {"into = '/srv/{host}/{serial}'\n",
         "dock.toml:1: into /srv/{host}/{serial}: {host} is no placeholder; {serial} is the only "
         "one"},
        {"into = '/srv/{serial'\n",
         "dock.toml:1: into /srv/{serial: {serial is no placeholder; {serial} is the only one"},
        // Of several faults the earliest in the file, whatever order the keys are read in.
        {"set_clock = 1\ninto = 2\n", "dock.toml:1: set_clock is true or false, not an integer"},
    };
    for (const auto& c : cases) {
        // The environment has a home folder, so the ~op case fails for its form and not for want
        // of $HOME.
        const auto profile = ParseProfile(c.text, "dock.toml", kOperator);
        ASSERT_FALSE(profile) << c.text;
        EXPECT_EQ(profile.Error().why, c.message) << c.text;
        // Every fault in the text carries this code, whereas a profile that cannot be found or
        // read gives PDCLINK_PC_IO_FAIL.
        EXPECT_EQ(profile.Error().code, PDCLINK_BAD_ARGUMENT);
    }
}

TEST(DockProfile, HomeFolderWithoutHomeIsAFault) {
    // An empty first field stands for an unset $HOME. The fault comes while parsing, before any
    // device asks for its into.
    const auto profile =
        ParseProfile("into = '~/scans'\n", "dock.toml", {"", "", "/nonexistent-etc"});
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.Error().why,
              "dock.toml:1: into ~/scans: ~/ stands for $HOME, which is not set");
}

// A home folder, a config folder and an /etc under one temporary folder.
class DockProfileSearch : public ::testing::Test {
protected:
    std::filesystem::path Home() const { return temp_.Path() / "home"; }
    std::filesystem::path Config() const { return temp_.Path() / "config"; }
    std::filesystem::path Etc() const { return temp_.Path() / "etc"; }
    // The tail shared by all the searched roots. For the user's default folder pass Home() /
    // ".config", not Home() itself.
    std::filesystem::path Place(const std::filesystem::path& root) const {
        return root / "caddis" / "dock.toml";
    }

    // Every path above hangs off this folder. GoogleTest builds a new fixture for each test, so a
    // profile written by one test is not there for the next.
    TempRoot temp_;
};

TEST_F(DockProfileSearch, TheUsersProfileComesBeforeTheMachines) {
    const std::filesystem::path given = temp_.Path() / "given.toml";
    // All four candidates exist at once, so only the order of the search decides which one is
    // found. The cases take places out of the running by changing the environment, not by deleting
    // files.
    for (const auto& file :
         {given, Place(Config()), Place(Home() / ".config"), Place(Etc())})
        WriteText(file, "");
    const struct {
        const char* what;
        // Empty when no profile was given, which is what lets the search begin.
        std::optional<std::filesystem::path> given;
        // Home, config folder and /etc, in that order. An empty config folder counts as unset, and
        // the relative "config" is passed over in the same way, both leading to ~/.config.
        ProfileEnvironment environment;
        std::filesystem::path found;
    } cases[] = {
        {"the given one above all", given, {Home(), Config(), Etc()}, given},
        {"$XDG_CONFIG_HOME", {}, {Home(), Config(), Etc()}, Place(Config())},
        {"~/.config without it", {}, {Home(), "", Etc()}, Place(Home() / ".config")},
        {"~/.config for a relative one", {}, {Home(), "config", Etc()},
         Place(Home() / ".config")},
        {"/etc without a user's", {}, {temp_.Path() / "nobody", "", Etc()}, Place(Etc())},
        {"/etc without a home", {}, {"", "", Etc()}, Place(Etc())},
    };
    for (const auto& c : cases) {
        const auto found = FindProfile(c.given, c.environment);
        ASSERT_TRUE(found) << c.what << ": " << found.Error().why;
        EXPECT_EQ(*found, c.found) << c.what;
    }
}

TEST_F(DockProfileSearch, NoneFoundNamesThePlacesSearched) {
    // Nothing has been written yet, so every place is empty. The message lists two places and not
    // three: with a config folder set, ~/.config is not searched.
    const auto none = FindProfile(std::nullopt, {Home(), Config(), Etc()});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.Error().code, PDCLINK_PC_IO_FAIL);
    EXPECT_EQ(none.Error().why, "no dock profile: none of " + Place(Config()).string() + ", " +
                                    Place(Etc()).string() + " exists (or give one with --profile)");

    // A given profile that is missing is not replaced by a searched one.
    WriteText(Place(Etc()), "");
    // The /etc profile just written would be found by a search, so falling back to it would make
    // the next assertion fail.
    const auto missing = FindProfile(temp_.Path() / "missing.toml", {Home(), Config(), Etc()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Error().code, PDCLINK_PC_IO_FAIL);
    EXPECT_EQ(missing.Error().why,
              "dock profile " + (temp_.Path() / "missing.toml").string() + ": no such file");
}

TEST_F(DockProfileSearch, LoadingNamesTheFileInEveryMessage) {
    const std::filesystem::path file = temp_.Path() / "dock.toml";
    // The first line is good and the second is not, so the message has to carry the right line as
    // well as the file's full path.
    WriteText(file, "set_clock = true\nremove_after_copy = 'no'\n");
    const auto bad = LoadProfile(file, kOperator);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.Error().why,
              file.string() + ":2: remove_after_copy is true or false, not a string");

    WriteText(file, "set_clock = true\n");
    const auto good = LoadProfile(file, kOperator);
    ASSERT_TRUE(good) << good.Error().why;
    EXPECT_EQ(good->source, file);
    // SN-1 has no table in this file, so the true can only come from the top level.
    EXPECT_TRUE(good->For("SN-1").set_clock);

    // A folder exists but cannot be read as a file. The message has no line number, as no text was
    // reached, and ends with the system's own wording for the error.
    const auto folder = LoadProfile(temp_.Path(), kOperator);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.Error().code, PDCLINK_PC_IO_FAIL);
    EXPECT_EQ(folder.Error().why, "dock profile " + temp_.Path().string() + ": Is a directory");
}

TEST(DockProfileExample, TheShippedExampleParses) {
    // Read from the source tree, so an edit to the example is checked without installing anything.
    const std::filesystem::path example =
        std::filesystem::path(caddis_test::BuildPath("CADDIS_SOURCE_DIR")) / "cli" / "dock" /
        "dock.toml.example";
    const auto profile = LoadProfile(example, kOperator);
    ASSERT_TRUE(profile) << profile.Error().why;
    // It shows every part of the format: rules of both kinds, and devices of their own.
    EXPECT_FALSE(profile->every_device.collect.empty());
    // Parsing alone would prove little, since an empty profile parses too; these checks fail if a
    // section of the example is dropped or commented out.
    EXPECT_FALSE(profile->every_device.push.empty());
    EXPECT_FALSE(profile->by_serial.empty());
}

}  // namespace
}  // namespace cli::dock
