// format and defrag: one drive of the device. Formatting erases the drive: a person confirms it
// on the terminal, once, before any device is touched; a script says --yes.
#include <iostream>
#include <string>

#include "cli/commands/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/terminal.h"

namespace cli {
namespace {

// The shared body of format and defrag. For drive C and "formatted", the JSON gets drive "C" and
// done "formatted", the line reads "drive C: formatted", and a failure is reported under "C:".
void DriveCall(int (*call)(pdclink*, char), const char* done, const Args& args, Device& device,
               Report& report) {
    const std::string drive = std::string(1, args.drive) + ":";
    const int status = call(device.link, args.drive);
    if (status != PDCLINK_OK) return report.FailCall(device.link, status, drive);
    report.Result().Set("drive", std::string(1, args.drive)).Set("done", done);
    report.Line("drive " + drive + " " + done);
}

}  // namespace

int ConfirmFormat(Args& args) {
    // Checked before the terminal, so a script that gives --yes needs none.
    if (args.yes) return -1;
    if (!terminal::StdinIsOne()) {
        PrintErrors(
            args.json, kExitBadArguments,
            {{"", {PDCLINK_BAD_ARGUMENT, "format", "no terminal to confirm on: give --yes"}}});
        return kExitBadArguments;
    }
    std::string ports;
    // One answer covers all the devices, so the question names each port, as in "COM1, COM2".
    for (const auto& p : args.ports) ports += (ports.empty() ? "" : ", ") + p;
    std::cerr << "Format drive " << args.drive << ": on " << ports
              << "? Everything on it is erased. [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Just these four spellings confirm. An empty line, "Yes" in mixed case, or the end of the
    // input, which leaves answer empty, all count as no.
    if (answer == "y" || answer == "Y" || answer == "yes" || answer == "YES") return -1;
    PrintErrors(args.json, kExitCancelled,
                {{"", {PDCLINK_CANCELLED, "format", "not confirmed; nothing was formatted"}}});
    return kExitCancelled;
}

void RunFormat(const Args& args, Device& device, Report& report) {
    DriveCall(&pdclink_format, "formatted", args, device, report);
}

void RunDefrag(const Args& args, Device& device, Report& report) {
    DriveCall(&pdclink_defrag, "defragmented", args, device, report);
}

}  // namespace cli
