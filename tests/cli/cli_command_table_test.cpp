// caddis-cli's command table: the command line read from it (operand counts, which operands are
// PDC paths, the drive), and the manual page held to it, naming every difference.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/command_table.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_root.h"

namespace cli {
namespace {

using caddis_test::TempRoot;
using caddis_test::WriteText;

// caddis-cli's manual page, as written (the command list it holds is the same in the source and
// as the build fills it in).
std::string ManualPath() {
    return caddis_test::BuildPath("CADDIS_SOURCE_DIR") + "/cli/caddis-cli.1";
}

struct Parsed {
    int ended = -1;  // ParseArgs's answer: -1 to go on, else the exit code
    Args args;
    std::string err;
};

Parsed Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "caddis-cli");
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    Parsed parsed;
    ::testing::internal::CaptureStderr();
    parsed.ended = ParseArgs(static_cast<int>(argv.size()), argv.data(), parsed.args);
    parsed.err = ::testing::internal::GetCapturedStderr();
    return parsed;
}

TEST(CliCommandTable, EveryCommandHasOneNameAndAFunction) {
    std::set<std::string> names;
    for (const Command& command : Commands()) {
        EXPECT_TRUE(names.insert(command.name).second) << command.name << " is there twice";
        EXPECT_NE(command.run, nullptr) << command.name;
        EXPECT_EQ(FindCommand(command.name), &command);
    }
    EXPECT_EQ(FindCommand("frobnicate"), nullptr);
}

// The operands as the table describes them: how many, which are PDC paths (and whether those may
// be wildcards), get's PC folder, the drive; each refused before any port would be opened.
TEST(CliCommandTable, OperandsAreReadAsTheTableSays) {
    TempRoot pc;
    const std::string folder = pc.Path().string();
    const std::string file = (pc.Path() / "a long name.txt").string();
    WriteText(file, "x");
    const struct {
        std::vector<std::string> words;  // after --port COM1
        int ended;
        const char* says;  // in what is told on stderr
    } cases[] = {
        {{"get", "C:\\A.DAT"}, 2, "needs at least one source and a folder"},
        {{"put", file}, 2, "needs at least one source and a folder"},
        {{"sync", "C:\\DATA", folder, folder}, 2, "needs a PDC directory and a PC folder"},
        {{"sync", "C:\\DATA"}, 2, "needs a PDC directory and a PC folder"},
        {{"exists", "C:\\A", "C:\\B"}, 2, "At Most 1 required but received 2"},
        {{"ls", "C:\\A", "C:\\B"}, 2, "At Most 1 required but received 2"},
        {{"rm"}, 2, "paths is required"},
        {{"ls"}, -1, ""},
        {{"ls", "C:\\DATA\\*.DAT"}, -1, ""},
        {{"rm", "C:\\A.DAT", "C:\\*.TXT"}, -1, ""},
        {{"rm", "C:\\A.DAT", "X:\\B.DAT"}, 2, "drives C: and D: only"},
        {{"get", "C:\\DATA\\*.DAT", "D:\\A.DAT", folder}, -1, ""},
        {{"get", "C:\\A.DAT", (pc.Path() / "none").string()}, 7, "no such folder on the PC"},
        // put's sources are PC paths, its last a PDC directory without wildcards.
        {{"put", file, file, "C:\\DATA"}, -1, ""},
        {{"put", file, "C:\\*"}, 2, "* is not an 8.3 name"},
        {{"exists", "C:\\*.DAT"}, 2, "*.DAT is not an 8.3 name"},
        {{"sync", "C:\\DATA\\*", folder}, 2, "* is not an 8.3 name"},
        {{"format", "E"}, 2, "drive"},
        {{"date", "--set", "now"}, -1, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"--port", "COM1"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const Parsed parsed = Parse(words);
        EXPECT_EQ(parsed.ended, c.ended)
            << c.words.front() << " " << c.words.back() << ": " << parsed.err;
        EXPECT_NE(parsed.err.find(c.says), std::string::npos) << parsed.err;
        if (c.ended == -1) {
            EXPECT_EQ(parsed.args.command, c.words.front());
        }
    }
}

TEST(CliCommandTable, PortsAndDrives) {
    EXPECT_EQ(Parse({"version"}).ended, -1);
    const Parsed info = Parse({"info"});
    EXPECT_EQ(info.ended, 2);
    EXPECT_NE(info.err.find("needs --port"), std::string::npos) << info.err;
    // With several devices get makes a folder per device: its own need not be there yet.
    TempRoot pc;
    EXPECT_EQ(
        Parse({"-p", "COM1", "-p", "COM2", "get", "C:\\A.DAT", (pc.Path() / "new").string()}).ended,
        -1);

    const struct {
        const char* command;
        const char* drive;
        char read;
    } drives[] = {{"format", "d:", 'D'}, {"defrag", "c", 'C'}, {"defrag", "D", 'D'}};
    for (const auto& d : drives) {
        const Parsed parsed = Parse({"--port", "COM1", d.command, d.drive});
        EXPECT_EQ(parsed.ended, -1) << parsed.err;
        EXPECT_EQ(parsed.args.drive, d.read) << d.command << " " << d.drive;
    }
}

// --- The manual page against the table.

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ManualEntry {
    std::string name;               // the first word of its heading: the command's name
    std::set<std::string> options;  // every -x and --xx its heading shows
};

// The heading (the line after each .TP) of every entry of a section, as "name" and options.
std::vector<ManualEntry> SectionEntries(const std::string& manual, const std::string& section) {
    std::istringstream lines(manual);
    std::string line;
    bool inside = false, heading_next = false;
    std::vector<ManualEntry> entries;
    const std::regex option(R"(\\-(\\-)?[A-Za-z]+(\\-[a-z]+)*)");
    while (std::getline(lines, line)) {
        if (line.rfind(".SH", 0) == 0) inside = line == ".SH " + section;
        if (!inside) continue;
        if (line.rfind(".TP", 0) == 0) {
            heading_next = true;
            continue;
        }
        if (!heading_next) continue;
        heading_next = false;
        ManualEntry entry;
        std::istringstream words(line);
        words >> entry.name >> entry.name;  // past the font macro
        for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
            entry.options.insert(std::regex_replace(it->str(), std::regex(R"(\\-)"), "-"));
        entries.push_back(entry);
    }
    return entries;
}

// Every name of an option, and whether it is among the names a heading shows.
std::vector<std::string> NamesOf(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const auto& s : option.get_snames()) names.push_back("-" + s);
    for (const auto& l : option.get_lnames()) names.push_back("--" + l);
    return names;
}

// What differs between the options a heading shows and those the parser takes, each said.
void CompareOptions(const std::string& where, const std::set<std::string>& shown,
                    const CLI::App& app, bool with_help, std::vector<std::string>& differences) {
    std::set<std::string> taken;
    for (const CLI::Option* option : app.get_options()) {
        if (!option->nonpositional() || (!with_help && option == app.get_help_ptr())) continue;
        const auto names = NamesOf(*option);
        taken.insert(names.begin(), names.end());
        const bool any_shown =
            std::any_of(names.begin(), names.end(), [&](const auto& n) { return shown.count(n); });
        if (!any_shown)
            differences.push_back(where + " does not show " + option->get_name(false, true));
    }
    for (const auto& name : shown)
        if (!taken.count(name))
            differences.push_back(where + " shows " + name + ", which caddis-cli does not take");
}

// Every way the manual page's COMMANDS and OPTIONS differ from the command line the table
// declares.
std::vector<std::string> ManualDifferences(const std::string& manual) {
    Args args;
    CLI::App app;
    DeclareCommandLine(app, args);
    std::vector<std::string> differences;

    std::set<std::string> global_shown;
    for (const auto& entry : SectionEntries(manual, "OPTIONS"))
        global_shown.insert(entry.options.begin(), entry.options.end());
    CompareOptions("the manual page's OPTIONS", global_shown, app, true, differences);

    const auto entries = SectionEntries(manual, "COMMANDS");
    std::vector<std::string> in_manual, in_table;
    for (const auto& entry : entries) in_manual.push_back(entry.name);
    for (const Command& command : Commands()) in_table.emplace_back(command.name);
    for (const auto& name : in_table)
        if (std::find(in_manual.begin(), in_manual.end(), name) == in_manual.end())
            differences.push_back("the command " + name +
                                  " is not under the manual page's COMMANDS");
    for (const auto& entry : entries) {
        const Command* command = FindCommand(entry.name);
        if (command == nullptr) {
            differences.push_back("the manual page's COMMANDS has " + entry.name +
                                  ", which is no command of caddis-cli");
            continue;
        }
        CompareOptions("the manual page's " + entry.name, entry.options,
                       *app.get_subcommand(command->name), false, differences);
    }
    std::vector<std::string> listed;  // the table's commands, in the manual page's order
    for (const auto& name : in_manual)
        if (FindCommand(name)) listed.push_back(name);
    std::vector<std::string> known;  // the manual page's commands, in the table's order
    for (const auto& name : in_table)
        if (std::find(in_manual.begin(), in_manual.end(), name) != in_manual.end())
            known.push_back(name);
    if (listed != known)
        differences.push_back("the manual page's COMMANDS are not in the order --help lists them");
    return differences;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\n  " + line;
    return text;
}

TEST(CliManual, CommandsAndOptionsAreTheCommandLines) {
    const std::string manual = ReadText(ManualPath());
    ASSERT_NE(manual.find(".SH COMMANDS"), std::string::npos) << ManualPath();
    const auto differences = ManualDifferences(manual);
    EXPECT_TRUE(differences.empty())
        << ManualPath() << " and the command table differ:" << Lines(differences);
}

// A manual page that has fallen behind: each difference is named.
TEST(CliManual, EachDifferenceIsNamed) {
    std::string manual = ReadText(ManualPath());
    const auto swap = [&manual](const std::string& from, const std::string& to) {
        const auto at = manual.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        manual.replace(at, from.size(), to);
    };
    swap(".BI sync \" PDC-DIR PC-DIR\"", ".BI mirror \" PDC-DIR PC-DIR\"");
    swap(".BR get \" [\" \\-r \"]", ".BR get \" [\" \\-R \"]");
    swap(".BR format \" [\" \\-y \"] \"", ".BR format \" [\" \\-y \"] [\" \\-\\-force \"] \"");
    swap(".BR \\-q \", \" \\-\\-quiet", ".B \\-\\-silent");
    const std::vector<std::string> expected = {
        "the manual page's OPTIONS does not show -q,--quiet",
        "the manual page's OPTIONS shows --silent, which caddis-cli does not take",
        "the command sync is not under the manual page's COMMANDS",
        "the manual page's get does not show -r,--recursive",
        "the manual page's get shows -R, which caddis-cli does not take",
        "the manual page's format shows --force, which caddis-cli does not take",
        "the manual page's COMMANDS has mirror, which is no command of caddis-cli",
    };
    EXPECT_EQ(ManualDifferences(manual), expected);

    manual = ReadText(ManualPath());
    swap(".B serial\n", ".B firmware2\n");
    swap(".B firmware\n", ".B serial\n");
    swap(".B firmware2\n", ".B firmware\n");
    EXPECT_EQ(ManualDifferences(manual),
              std::vector<std::string>{
                  "the manual page's COMMANDS are not in the order --help lists them"});
}

}  // namespace
}  // namespace cli
