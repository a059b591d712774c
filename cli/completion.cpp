#include "cli/completion.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <regex>
#include <utility>
#include <vector>

#include "cli/args.h"
#include "cli/command_table.h"
#include "protocol/baud.h"

namespace cli {
namespace {

// The names the completion offers for an app's options, --help apart: each one's long name, else
// its short one.
std::vector<std::string> OfferedNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options())
        if (option->nonpositional() && option != app.get_help_ptr())
            names.push_back(option->get_name());
    return names;
}

std::string Joined(const std::vector<std::string>& words, const char* between) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

// The line rates the library takes; made at build time, so caddis-cli itself needs no more of
// the protocol than pdclink.h.
std::string BaudRates() {
    std::vector<std::string> rates;
    for (const unsigned rate : proto::kBaudRates) rates.push_back(std::to_string(rate));
    return Joined(rates, " ");
}

std::string CommandNames() {
    std::vector<std::string> names;
    for (const Command& command : cli::Commands()) names.emplace_back(command.name);
    return Joined(names, " ");
}

// The global options, --help last.
std::string GlobalOptions(const CLI::App& app) {
    auto names = OfferedNames(app);
    names.push_back(app.get_help_ptr()->get_name());
    return Joined(names, " ");
}

// An arm of `case $command` per command with options of its own, adding them to the list.
std::string CommandOptions(const CLI::App& app) {
    std::string arms;
    for (const Command& command : cli::Commands())
        if (const auto names = OfferedNames(*app.get_subcommand(command.name)); !names.empty())
            arms += std::string("            ") + command.name + ") options+=\" " +
                    Joined(names, " ") + "\" ;;\n";
    return arms;
}

// An arm of `case $prev` per command option with words to offer for its value.
std::string OptionValues() {
    std::map<std::string, std::string> values;  // by the option's names, "-x|--xx"
    for (const Command& command : cli::Commands())
        for (const CommandOption& option : command.options)
            if (*option.values) {
                std::string names = option.names;
                std::replace(names.begin(), names.end(), ',', '|');
                values[names] = option.values;
            }
    std::string arms;
    for (const auto& [names, words] : values)
        arms += "        " + names + ")\n            COMPREPLY=($(compgen -W \"" + words +
                "\" -- \"$cur\"))\n            return ;;\n";
    return arms;
}

// An arm of `case $command` per kind of operand that has something to offer.
std::string OperandOffers() {
    std::map<OperandKind, std::vector<std::string>> commands;
    for (const Command& command : cli::Commands())
        commands[command.operands.kind].emplace_back(command.name);
    const std::map<OperandKind, std::string> offers = {
        {OperandKind::kDrive, "COMPREPLY=($(compgen -W \"C D\" -- \"$cur\"))"},
        {OperandKind::kPcAndPdcPaths, "COMPREPLY=($(compgen -f -- \"$cur\"))"},
        {OperandKind::kPort, "COMPREPLY=($(compgen -f -- \"${cur:-/dev/tty}\"))"},
    };
    std::string arms;
    for (const auto& [kind, offer] : offers)
        if (commands.count(kind))
            arms += "            " + Joined(commands[kind], "|") + ") " + offer + " ;;\n";
    return arms;
}

// Replaces the placeholder; one ending in a newline only where it is a whole line.
bool Replace(std::string& text, const std::string& placeholder, const std::string& with) {
    const bool whole_line = placeholder.back() == '\n';
    auto at = text.find(placeholder);
    while (whole_line && at != std::string::npos && at > 0 && text[at - 1] != '\n')
        at = text.find(placeholder, at + 1);
    if (at == std::string::npos) return false;
    text.replace(at, placeholder.size(), with);
    return true;
}

}  // namespace

caddis::Result<std::string> FillCompletion(const std::string& template_text) {
    Args args;
    CLI::App app;
    DeclareCommandLine(app, args);
    std::string text = template_text;
    const std::pair<std::string, std::string> lists[] = {
        {"@COMMANDS@", CommandNames()},
        {"@GLOBAL_OPTIONS@", GlobalOptions(app)},
        {"@BAUD_RATES@", BaudRates()},
        {"@OPTION_VALUES@\n", OptionValues()},
        {"@COMMAND_OPTIONS@\n", CommandOptions(app)},
        {"@OPERANDS@\n", OperandOffers()},
    };
    for (const auto& [placeholder, list] : lists)
        if (!Replace(text, placeholder, list))
            return caddis::Failure{
                1, "the template has no " + placeholder.substr(0, placeholder.find('\n')) +
                       (placeholder.back() == '\n' ? " on a line of its own" : "")};
    std::smatch left;
    if (std::regex_search(text, left, std::regex("@[A-Z_]+@")))
        return caddis::Failure{
            1, "the template has " + left.str() + ", which is no list of caddis-cli's"};
    return text;
}

}  // namespace cli
