// caddis-cli's commands, once: each one's name, summary, operands and options, and the function
// that runs it. The parser (and so --help), the dispatcher and the bash completion are made from
// this table; a test holds the manual page's COMMANDS to it.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/args.h"
#include "cli/commands/commands.h"

namespace cli {

// What a command's operands are: what the parser reads them into and what the completion offers.
enum class OperandKind {
    kNone,
    kPdcPaths,       // PDC paths only: the completion has nothing to offer
    kPcAndPdcPaths,  // PC paths among them: the completion offers the PC's files
    kDrive,          // C or D, read into Args::drive
    kPort,           // the one device's port, read into Args::ports as --port would be
};

// Which operands are PDC paths, whose form is refused before any port is opened.
enum class PdcOperands { kNone, kFirst, kLast, kAllButLast, kAll };

struct Operands {
    OperandKind kind = OperandKind::kNone;
    const char* name = "";  // CLI11's name for them, which --help shows
    const char* text = "";
    int min = 0;  // how many: at least min, and at most max (0: no limit)
    int max = 0;
    const char* miscount = "";  // told for a count out of range where CLI11 does not tell it
    PdcOperands pdc_paths = PdcOperands::kNone;
    bool wildcards = false;  // those PDC paths may hold wildcards on their last name
    // The last operand is a PC folder that must be there when the command runs on one device
    // (with several, a folder per device is made in it).
    bool existing_pc_folder_last = false;
};

// One of a command's options: a flag setting a bool of Args, or an option whose value goes into a
// string of Args.
struct CommandOption {
    const char* names;  // as CLI11 takes them: "-r,--recursive"
    const char* text;
    std::variant<bool Args::*, std::string Args::*> into;
    const char* values = "";  // the words the completion offers for its value
};

struct Command {
    const char* name;
    const char* summary;
    Operands operands = {};
    std::vector<CommandOption> options = {};
    CommandFn run;
    // Runs before any port is opened; returns -1 to go on, else the exit code it ended with.
    int (*prepare)(Args&) = nullptr;
    bool needs_port = true;
    // false: it runs once, on no device, and takes no --port (ports).
    bool on_devices = true;
};

// Every command, in the order --help lists them.
const std::vector<Command>& Commands();

// The command of that name; nullptr when there is none.
const Command* FindCommand(std::string_view name);

}  // namespace cli
