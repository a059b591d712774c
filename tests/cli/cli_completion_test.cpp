// caddis-cli's bash completion as the build made it, run in bash: it offers the commands, the
// options and the operands the parser takes. And the template's lists are all filled or refused.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/command_table.h"
#include "cli/completion.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace cli {
namespace {

using caddis_test::Child;
using caddis_test::TempRoot;
using caddis_test::WriteText;
using Words = std::vector<std::string>;

// What the completion offers, sorted, for the command line typed so far (its last word the one
// being completed). Bash takes no account of the function's own status.
Words Offered(const Words& typed) {
    Words argv = {"/bin/bash", "-c",
                  "source \"$1\" && shift && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && "
                  "{ _caddis_cli; printf '%s\\n' \"${COMPREPLY[@]}\"; }",
                  "bash",
                  caddis_test::BuildPath("CADDIS_BUILD_DIR") + "/cli/caddis-cli.bash-completion"};
    argv.insert(argv.end(), typed.begin(), typed.end());
    const auto result = Child(argv).Wait();
    EXPECT_EQ(result.exit, 0) << result.err;
    Words offered;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.push_back(line);
    std::sort(offered.begin(), offered.end());
    return offered;
}

Words Sorted(Words words) {
    std::sort(words.begin(), words.end());
    return words;
}

// The command line the table declares, and the names the completion should offer from it.
class CliCompletion : public ::testing::Test {
protected:
    CliCompletion() { DeclareCommandLine(app_, args_); }

    // Each option's long name, else its short one; --help only where asked.
    Words OptionNames(const CLI::App& app, bool with_help) const {
        Words names;
        for (const CLI::Option* option : app.get_options())
            if (option->nonpositional() && (with_help || option != app.get_help_ptr()))
                names.push_back(option->get_name());
        return names;
    }
    Words CommandNames() const {
        Words names;
        for (const Command& command : Commands()) names.emplace_back(command.name);
        return names;
    }

    Args args_;
    CLI::App app_;
};

TEST_F(CliCompletion, OffersTheCommandsAndEachOnesOptions) {
    EXPECT_EQ(Offered({"caddis-cli", ""}), Sorted(CommandNames()));
    EXPECT_EQ(Offered({"caddis-cli", "--port", "COM1", "--json", ""}), Sorted(CommandNames()));
    const Words global = OptionNames(app_, true);
    EXPECT_EQ(Offered({"caddis-cli", "-"}), Sorted(global));
    for (const Command& command : Commands()) {
        Words options = global;
        for (const auto& name : OptionNames(*app_.get_subcommand(command.name), false))
            options.push_back(name);
        EXPECT_EQ(Offered({"caddis-cli", "-p", "COM1", command.name, "-"}), Sorted(options))
            << command.name;
    }
}

TEST_F(CliCompletion, OffersWhatEachCommandsOperandsAndValuesCanBe) {
    TempRoot pc;
    WriteText(pc.Path() / "SCAN1.DAT", "x");
    const std::string typed = (pc.Path() / "SC").string();
    for (const Command& command : Commands()) {
        Words expected;
        if (command.operands.kind == OperandKind::kDrive) expected = {"C", "D"};
        // A port is a device path: files, as for PC paths.
        if (command.operands.kind == OperandKind::kPcAndPdcPaths ||
            command.operands.kind == OperandKind::kPort)
            expected = {(pc.Path() / "SCAN1.DAT").string()};
        const std::string word = command.operands.kind == OperandKind::kDrive ? "" : typed;
        EXPECT_EQ(Offered({"caddis-cli", "-p", "COM1", command.name, word}), expected)
            << command.name;
        for (const CommandOption& option : command.options)
            if (*option.values) {
                const std::string name =
                    app_.get_subcommand(command.name)->get_option(option.names)->get_name();
                std::istringstream words(option.values);
                Words values;
                for (std::string value; words >> value;) values.push_back(value);
                EXPECT_EQ(Offered({"caddis-cli", command.name, name, ""}), Sorted(values)) << name;
            }
    }
}

// After an option that takes a value, the completion offers what the value can be, never the
// commands: every such option has its own arm.
TEST_F(CliCompletion, EveryOptionWithAValueHasItsOwnOffer) {
    std::vector<std::pair<std::string, const CLI::App*>> apps = {{"", &app_}};
    for (const Command& command : Commands())
        apps.emplace_back(command.name, app_.get_subcommand(command.name));
    int with_value = 0;
    for (const auto& [command, app] : apps)
        for (const CLI::Option* option : app->get_options())
            if (option->nonpositional() && option->get_items_expected_min() > 0) {
                ++with_value;
                Words typed = {"caddis-cli"};
                if (!command.empty()) typed.push_back(command);
                typed.insert(typed.end(), {option->get_name(), ""});
                for (const auto& offered : Offered(typed))
                    EXPECT_EQ(FindCommand(offered), nullptr)
                        << option->get_name() << " is completed with the command " << offered;
            }
    EXPECT_GE(with_value, 4);  // --port, --baud, --timeout-ms, date's --set
}

TEST(CliCompletionTemplate, EveryListIsFilledOrTheTemplateRefused) {
    const std::string whole =
        "commands=\"@COMMANDS@\" options=\"@GLOBAL_OPTIONS@\" rates=\"@BAUD_RATES@\"\n"
        "@OPTION_VALUES@\n@COMMAND_OPTIONS@\n@OPERANDS@\n";
    const auto filled = FillCompletion(whole);
    ASSERT_TRUE(filled.Ok()) << filled.Error().why;
    EXPECT_EQ(filled->find('@'), std::string::npos) << *filled;
    EXPECT_NE(filled->find("--set)"), std::string::npos) << *filled;
    EXPECT_NE(filled->find("format|defrag) "), std::string::npos) << *filled;
    EXPECT_NE(filled->find("rates=\"110 150 "), std::string::npos) << *filled;
    EXPECT_NE(filled->find(" 115200 230400 460800 921600\""), std::string::npos) << *filled;

    const struct {
        std::string text;
        const char* why;
    } refused[] = {
        {"commands=\"@COMMANDS@\"\n", "the template has no @GLOBAL_OPTIONS@"},
        {"commands=\"@COMMANDS@\" options=\"@GLOBAL_OPTIONS@\"\n",
         "the template has no @BAUD_RATES@"},
        {whole.substr(0, whole.find("@OPERANDS@")) + "  @OPERANDS@\n",
         "the template has no @OPERANDS@ on a line of its own"},
        {whole + "@DRIVES@\n", "the template has @DRIVES@, which is no list of caddis-cli's"},
    };
    for (const auto& r : refused) {
        const auto filled = FillCompletion(r.text);
        ASSERT_FALSE(filled.Ok()) << r.text;
        EXPECT_EQ(filled.Error().why, r.why);
    }
}

}  // namespace
}  // namespace cli
