// The command line, read with CLI11 as pdcsim's is. Options before or after the command both
// work (the commands fall through to the global options).
#include "cli/args.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/command_table.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "cli/local_time.h"
#include "cli/output.h"
#include "cli/pc_paths.h"
#include "cli/pdc_names.h"
#include "cli/platform.h"

namespace cli {
namespace {

constexpr const char* kExamples = R"(
Examples:
  caddis-cli --port COM1 ls -l 'C:\DATA'
  caddis-cli --port COM1 --port COM2 get 'C:\DATA\*.DAT' scans    # into scans/<serial>/
  caddis-cli --port usb put price.lst 'C:\'
  caddis-cli --port COM1 --json info
)";

// "COM<n>" with n from 1 to the platform's last COM port, written without a leading zero.
bool IsComPort(std::string_view upper) {
    if (upper.size() < 4 || upper.size() > 5 || !upper.starts_with("COM") || upper[3] == '0')
        return false;
    int n = 0;
    for (const char c : upper.substr(3)) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n <= platform::kLastComPort;
}

// "com3" is COM3, "usb" is USB; on Windows "\\.\com12" is \\.\COM12, elsewhere anything with a
// "/" is a device path as given; else an error text for CLI11.
std::string PortName(std::string& text) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    constexpr std::string_view kDeviceNamespace = "\\\\.\\";
    const bool device_form = platform::kWindows && upper.starts_with(kDeviceNamespace);
    if (upper == "USB" || IsComPort(std::string_view(upper).substr(device_form ? 4 : 0))) {
        text = upper;
        return {};
    }
    const bool has_slash = text.find('/') != std::string::npos;
    if (platform::kWindows)
        return "'" + text + (has_slash ? "' is a Linux device path: on Windows a port is " : "' is not ") +
               "COM1 to COM99, \\\\.\\COMn or usb";
    if (has_slash) return {};
    return "'" + text + "' is not COM1 to COM9, usb or a device path";
}

void Require(bool holds, const std::string& command, const std::string& what) {
    if (!holds) throw CLI::ValidationError(command, what);
}

// A command's port given as its operand (dock's: the one cradle a udev event names), taken as
// --port takes it; a bare kernel name (ttyACM0, as udev gives it) is the device of that name.
// Only dock --enabled, which asks no device, goes without.
void TakePortOperand(Args& args) {
    const auto& c = args.command;
    Require(args.ports.empty(), c, "takes its PORT as an operand, not --port");
    if (args.operands.empty()) {
        Require(args.dock_enabled, c, "needs the cradle's PORT");
        return;
    }
    std::string port = args.operands.front();
    if (port.rfind("tty", 0) == 0 && port.find('/') == std::string::npos) port = "/dev/" + port;
    const std::string why = PortName(port);
    Require(why.empty(), c, why);
    args.ports = {port};
    args.operands.clear();
}

// The checks that need more than one option: each command's operand count, and a port for the
// commands that need one.
void CheckTogether(Args& args) {
    const Command& command = *FindCommand(args.command);
    const Operands& operands = command.operands;
    const auto n = static_cast<int>(args.operands.size());
    const auto& c = args.command;
    if (*operands.miscount)
        Require(n >= operands.min && (operands.max == 0 || n <= operands.max), c,
                operands.miscount);
    if (operands.kind == OperandKind::kPort) TakePortOperand(args);
    if (command.needs_port) Require(!args.ports.empty(), c, "needs --port");
    if (!command.on_devices) Require(args.ports.empty(), c, "takes no --port");
    Require(args.ports.size() <= interrupt::kMaxLinks, "--port",
            "at most " + std::to_string(interrupt::kMaxLinks) + " ports");
    auto sorted = args.ports;
    std::sort(sorted.begin(), sorted.end());
    Require(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "--port",
            "a port is given twice");
    if (!args.set_clock.empty() && args.set_clock != "now") {
        args.clock = ParseIso(args.set_clock);
        Require(args.clock.has_value(), "--set",
                "'" + args.set_clock +
                    "' is neither now nor a date and time such as 2026-12-16T08:14:03 (a date "
                    "of the calendar, years 1900 to 2099)");
    }
}

// What the operands say that no device is needed to refuse, so that it is told before any port
// is opened: each PDC path's form, and that get's PC folder is there (with one device: with
// several, get makes a folder per device in it).
std::optional<Failure> CheckOperands(const Args& args) {
    const Operands& operands = FindCommand(args.command)->operands;
    const auto& ops = args.operands;
    std::size_t first = 0, end = ops.size();  // the PDC paths among them: [first, end)
    switch (operands.pdc_paths) {
        case PdcOperands::kNone: end = 0; break;
        case PdcOperands::kFirst: end = std::min<std::size_t>(end, 1); break;
        case PdcOperands::kLast: first = end > 0 ? end - 1 : 0; break;
        case PdcOperands::kAllButLast: end = end > 0 ? end - 1 : 0; break;
        case PdcOperands::kAll: break;
    }
    for (std::size_t i = first; i < end; ++i)
        if (const std::string why = WhyNotPdcPath(ops[i], operands.wildcards); !why.empty())
            return Failure{PDCLINK_INVALID_PATH, ops[i], why};
    if (operands.existing_pc_folder_last && !ops.empty() && args.ports.size() == 1) {
        std::error_code error;
        if (!std::filesystem::is_directory(PcPath(ops.back()), error))
            return Failure{PDCLINK_PC_IO_FAIL, ops.back(), "no such folder on the PC"};
    }
    return std::nullopt;
}

// A command's operands as CLI11 reads them: a drive into Args::drive, else the paths into
// Args::operands. CLI11 counts them where it can say so itself (none or one, exactly one);
// CheckTogether counts the rest.
void AddOperands(CLI::App& command, const Operands& operands, Args& args) {
    if (operands.kind == OperandKind::kNone) return;
    CLI::Option* option = nullptr;
    if (operands.kind == OperandKind::kDrive) {
        option = command.add_option_function<std::string>(
            operands.name,
            [&args](const std::string& drive) {
                args.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
            },
            operands.text);
        option->check(CLI::IsMember({"C", "D", "C:", "D:"}, CLI::ignore_case));
    } else {
        option = command.add_option(operands.name, args.operands, operands.text);
        if (operands.max == 1) option->expected(operands.min, 1);
    }
    if (operands.min > 0) option->required();
}

void AddOption(CLI::App& command, const CommandOption& option, Args& args) {
    if (const auto* flag = std::get_if<bool Args::*>(&option.into))
        command.add_flag(option.names, args.*(*flag), option.text);
    else
        command.add_option(option.names, args.*std::get<std::string Args::*>(option.into),
                           option.text);
}

}  // namespace

void DeclareCommandLine(CLI::App& app, Args& args) {
    app.footer(std::string(kExamples) + "\n" + ExitCodeTable());
    app.require_subcommand(1);
    app.fallthrough();

    app.add_option("-p,--port", args.ports, platform::kPortHelp)
        ->transform(CLI::Validator(PortName, "", "port"))
        ->type_name("PORT");
    app.add_option("--baud", args.baud, "the line rate (default 115200)");
    app.add_option("--timeout-ms", args.timeout_ms,
                   "the longest silence a call waits through (default: LINK_RT_TIMEOUT_MS, else "
                   "3000)")
        ->check(CLI::Range(1, 600000));
    app.add_flag("--json", args.json,
                 "print the result as one JSON document; errors as JSON on "
                 "standard error");
    app.add_flag("-q,--quiet", args.quiet, "no progress line");

    for (const Command& command : Commands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        AddOperands(*sub, command.operands, args);
        for (const CommandOption& option : command.options) AddOption(*sub, option, args);
    }
}

int ParseArgs(int argc, char** argv, Args& args) {
    CLI::App app{"caddis-cli: every PDC operation from the command line", "caddis-cli"};
    DeclareCommandLine(app, args);

    try {
        app.parse(argc, argv);
        args.command = app.get_subcommands().front()->get_name();
        CheckTogether(args);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        // --json may not have been read when parsing stopped: look for it.
        const bool json = args.json || std::any_of(argv + 1, argv + argc, [](const char* a) {
                              return std::string(a) == "--json";
                          });
        if (json) {
            PrintErrors(true, kExitBadArguments,
                        {{"", {PDCLINK_BAD_ARGUMENT, "arguments", e.what()}}});
        } else {
            app.exit(e);
        }
        return kExitBadArguments;
    }
    if (const auto refused = CheckOperands(args)) {
        const int exit_code = ExitFor(refused->status);
        PrintErrors(args.json, exit_code, {{"", *refused}});
        return exit_code;
    }
    return -1;
}

}  // namespace cli
