// caddis-cli: every PDC operation from the command line, on one device or on several at once,
// through the device-link library's pdclink.h.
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

using namespace cli;

int main(int argc, char** argv) {
    terminal::Prepare();
    std::vector<std::string> words = ProgramArgs(argc, argv);
    std::vector<char*> utf8_argv;
    // The pointers lead into the strings of words, so words must stay alive and unchanged for as
    // long as utf8_argv is used.
    for (auto& word : words) utf8_argv.push_back(word.data());
    Args args;
    // A result of 0 or more is an exit code that ends the program here; a negative one means go
    // on. prepare below follows the same convention.
    if (const int ended = ParseArgs(static_cast<int>(utf8_argv.size()), utf8_argv.data(), args);
        ended >= 0)
        return ended;

    // Without a port, version is answered from the library alone. With one, the library's version
    // is printed first (plain text only) and the command goes on to the devices.
    if (args.command == "version" && args.ports.empty()) {
        if (args.json)
            std::cout << json::Value::Object().Set("library", pdclink_version()).Dump() << "\n";
        else
            std::cout << pdclink_version() << "\n";
        return kExitOk;
    }
    if (args.command == "version" && !args.json) std::cout << pdclink_version() << "\n";
    const Command& command = *FindCommand(args.command);
    if (command.prepare)
        if (const int ended = command.prepare(args); ended >= 0) return ended;
    if (!command.on_devices) {
        // A command that needs no device still gets one default DeviceRun, because PrintOutcome
        // reads the first run.
        std::vector<DeviceRun> alone(1);
        command.run(args, alone.front().device, alone.front().report);
        return PrintOutcome(args, alone, false);
    }
    const auto runs = RunOnDevices(args, command.run);
    return PrintOutcome(args, runs, interrupt::Requested());
}
