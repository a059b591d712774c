/*
 * Holds the table of commands and looks a command up in it by name. An entry ties a name and its
 * help texts to the rules for its operands, the Args members its options fill and the function
 * that runs it; format and dock add a prepare step for what must be settled before a port is
 * opened. The table is built on the first call of Commands and does not change afterwards, so
 * FindCommand can hand out pointers into it. Adding a command means adding an entry here, with a
 * run function of the CommandFn form.
 */
#include "cli/command_table.h"

#include <algorithm>

#include "cli/dock/dock.h"

namespace cli {

// The table is a function-local static: the first call builds it, once even if several threads
// arrive together, and later calls return the same vector. Callers may keep references and
// pointers to its entries while the program runs. Its length depends on the platform, as the dock
// entry is compiled in only off Windows.
const std::vector<Command>& Commands() {
    using K = OperandKind;
    using P = PdcOperands;
    // Designated initializers must follow the order in which the structs declare their members, so
    // .run comes after .options and before .prepare. A member left out keeps its default: rm sets
    // min 1 and no max, so it takes one path or more, while ls sets max 1 and no min, so its path
    // is optional. For get, the operands A.DAT B.DAT out are two PDC paths and a PC folder, hence
    // kAllButLast. The type of the Args member decides the kind of option: recursive is a bool and
    // makes a flag, set_clock is a string and takes a value.
    static const std::vector<Command> commands = {
        {.name = "info", .summary = "the device's identity, clock and drives", .run = RunInfo},
        {.name = "ls",
         .summary = "list a PDC directory (default C:\\)",
         .operands = {.kind = K::kPdcPaths,
                      .name = "path",
                      .text = "PDC-PATH, a wildcard allowed on its last name",
                      .max = 1,
                      .pdc_paths = P::kFirst,
                      .wildcards = true},
         .options = {{"-l", "long form: size or <DIR>, date and time", &Args::long_listing}},
         .run = RunLs},
        {.name = "get",
         .summary = "copy PDC files into a PC folder",
         .operands = {.kind = K::kPcAndPdcPaths,
                      .name = "paths",
                      .text = "PDC-PATH... PC-DIR; wildcards on the last name, as in "
                              "C:\\DATA\\*.DAT",
                      .min = 2,
                      .miscount = "needs at least one source and a folder",
                      .pdc_paths = P::kAllButLast,
                      .wildcards = true,
                      .existing_pc_folder_last = true},
         .options = {{"-r,--recursive", "copy whole directories", &Args::recursive}},
         .run = RunGet},
        {.name = "put",
         .summary = "copy PC files into a PDC directory",
         .operands = {.kind = K::kPcAndPdcPaths,
                      .name = "paths",
                      .text = "PC-PATH... PDC-DIR; names must be 8.3",
                      .min = 2,
                      .miscount = "needs at least one source and a folder",
                      .pdc_paths = P::kLast},
         .run = RunPut},
        {.name = "rm",
         .summary = "delete PDC files",
         .operands = {.kind = K::kPdcPaths,
                      .name = "paths",
                      .text = "PDC-PATH...; wildcards on the last name",
                      .min = 1,
                      .pdc_paths = P::kAll,
                      .wildcards = true},
         .run = RunRm},
        {.name = "exists",
         .summary = "exit 0 if the file or directory exists, 5 if not",
         .operands = {.kind = K::kPdcPaths,
                      .name = "path",
                      .text = "PDC-PATH",
                      .min = 1,
                      .max = 1,
                      .pdc_paths = P::kFirst},
         .run = RunExists},
        {.name = "format",
         .summary = "format drive C or D (asks first)",
         .operands = {.kind = K::kDrive, .name = "drive", .text = "C or D", .min = 1, .max = 1},
         .options = {{"-y,--yes", "do not ask (needed without a terminal)", &Args::yes}},
         .run = RunFormat,
         .prepare = ConfirmFormat},
        {.name = "defrag",
         .summary = "defragment drive C or D",
         .operands = {.kind = K::kDrive, .name = "drive", .text = "C or D", .min = 1, .max = 1},
         .run = RunDefrag},
        {.name = "firmware",
         .summary = "upgrade the firmware from the image staged on C:",
         .run = RunFirmware},
        {.name = "date",
         .summary = "show the device's clock, or set it",
         .options = {{"--set", "now, or a local date and time such as 2026-12-16T08:14:03",
                      &Args::set_clock, "now"}},
         .run = RunDate},
        {.name = "serial", .summary = "the device's serial number", .run = RunSerial},
        {.name = "version",
         .summary = "the library's version, and the device's with --port",
         .run = RunVersion,
         .needs_port = false},
        {.name = "sync",
         .summary = "copy from the device what is new or changed",
         .operands = {.kind = K::kPcAndPdcPaths,
                      .name = "paths",
                      .text = "PDC-DIR PC-DIR",
                      .min = 2,
                      .max = 2,
                      .miscount = "needs a PDC directory and a PC folder",
                      .pdc_paths = P::kFirst},
         .run = RunSync},
        {.name = "ports",
         .summary = "the system's serial ports, marking the cradles (opens none)",
         .operands = {.kind = K::kPcAndPdcPaths,
                      .name = "paths",
                      .text = "PATH...: tell only of these terminals (a symlink is followed)"},
         .run = RunPorts,
         .needs_port = false,
         .on_devices = false},
#if !defined(_WIN32)  // the dock is started by udev and systemd
        {.name = "dock",
         .summary = "collect, push and set the clock as the dock profile says",
         .operands = {.kind = K::kPort,
                      .name = "port",
                      .text = "PORT of the cradle: COM1 to COM9, usb, a device path, or a "
                              "kernel name such as ttyACM0",
                      .max = 1},
         .options = {{"--profile",
                      "the dock profile (default: the first of "
                      "$XDG_CONFIG_HOME/caddis/dock.toml, /etc/caddis/dock.toml)",
                      &Args::profile_file},
                     {"--enabled",
                      "no device: exit 0 when the profile says docking = true, 1 when not",
                      &Args::dock_enabled}},
         .run = RunDock,
         .prepare = dock::PrepareDock,
         .needs_port = false},
#endif
    };
    return commands;
}

// Matches the whole name, case included: "ls" is found, "LS" and "l" give nullptr. On Windows
// "dock" gives nullptr too. The caller does not own the result.
const Command* FindCommand(std::string_view name) {
    const auto& commands = Commands();
    // Comparing with a string_view compares the characters; two const char* would compare
    // addresses.
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [name](const Command& c) { return c.name == name; });
    return found == commands.end() ? nullptr : &*found;
}

}  // namespace cli
