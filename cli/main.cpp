// caddis-cli: every PDC operation from the command line, on one device or on several at once,
// through the device-link library's pdclink.h.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/command_table.h"
#include "cli/exit_codes.h"
#include "cli/fleet.h"
#include "cli/interrupt.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/program_args.h"
#include "cli/terminal.h"

namespace {

using namespace cli;

// Formatting erases a drive: a person confirms it on the terminal, a script says --yes.
// Returns 0 to go on, else the exit code.
int ConfirmFormat(const Args& args) {
    if (args.yes) return kExitOk;
    if (!terminal::StdinIsOne()) {
        PrintErrors(
            args.json, kExitBadArguments,
            {{"", {PDCLINK_BAD_ARGUMENT, "format", "no terminal to confirm on: give --yes"}}});
        return kExitBadArguments;
    }
    std::string ports;
    for (const auto& p : args.ports) ports += (ports.empty() ? "" : ", ") + p;
    std::cerr << "Format drive " << args.drive << ": on " << ports
              << "? Everything on it is erased. [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    if (answer == "y" || answer == "Y" || answer == "yes" || answer == "YES") return kExitOk;
    PrintErrors(args.json, kExitCancelled,
                {{"", {PDCLINK_CANCELLED, "format", "not confirmed; nothing was formatted"}}});
    return kExitCancelled;
}

}  // namespace

int main(int argc, char** argv) {
    terminal::Prepare();
    std::vector<std::string> words = ProgramArgs(argc, argv);
    std::vector<char*> utf8_argv;
    for (auto& word : words) utf8_argv.push_back(word.data());
    Args args;
    if (const int ended = ParseArgs(static_cast<int>(utf8_argv.size()), utf8_argv.data(), args);
        ended >= 0)
        return ended;

    if (args.command == "version" && args.ports.empty()) {
        if (args.json)
            std::cout << json::Value::Object().Set("library", pdclink_version()).Dump() << "\n";
        else
            std::cout << pdclink_version() << "\n";
        return kExitOk;
    }
    if (args.command == "version" && !args.json) std::cout << pdclink_version() << "\n";
    if (args.command == "format")
        if (const int refused = ConfirmFormat(args)) return refused;
    const Command& command = *FindCommand(args.command);
    if (command.prepare)
        if (const int ended = command.prepare(args); ended >= 0) return ended;
    if (!command.on_devices) {
        std::vector<DeviceRun> alone(1);
        command.run(args, alone.front().device, alone.front().report);
        return PrintOutcome(args, alone, false);
    }
    const auto runs = RunOnDevices(args, command.run);
    return PrintOutcome(args, runs, interrupt::Requested());
}
