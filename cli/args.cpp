// The command line, read with CLI11 as pdcsim's is. Options before or after the command both
// work (the commands fall through to the global options).
#include "cli/args.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "cli/local_time.h"
#include "cli/output.h"
#include "cli/pdc_names.h"

namespace cli {
namespace {

constexpr const char* kExamples = R"(
Examples:
  caddis-cli --port COM1 ls -l 'C:\DATA'
  caddis-cli --port COM1 --port COM2 get 'C:\DATA\*.DAT' scans    # into scans/<serial>/
  caddis-cli --port usb put price.lst 'C:\'
  caddis-cli --port COM1 --json info
)";

// "com3" is COM3, "usb" is USB, anything with a "/" is a device path as given; else an
// error text for CLI11.
std::string PortName(std::string& text) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool com =
        upper.size() == 4 && upper.rfind("COM", 0) == 0 && upper[3] >= '1' && upper[3] <= '9';
    if (upper == "USB" || com) {
        text = upper;
        return {};
    }
    if (text.find('/') != std::string::npos) return {};
    return "'" + text + "' is not COM1 to COM9, usb or a device path";
}

void Require(bool holds, const std::string& command, const std::string& what) {
    if (!holds) throw CLI::ValidationError(command, what);
}

// The checks that need more than one option: each command's operands, and a port for all but
// version.
void CheckTogether(Args& args) {
    const auto n = args.operands.size();
    const auto& c = args.command;
    if (c == "get" || c == "put") Require(n >= 2, c, "needs at least one source and a folder");
    if (c == "sync") Require(n == 2, c, "needs a PDC directory and a PC folder");
    if (c != "version") Require(!args.ports.empty(), c, "needs --port");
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
    const auto& c = args.command;
    const auto& ops = args.operands;
    std::vector<std::pair<std::string, bool>> pdc_paths;  // each with whether it may be a glob
    if (c == "ls" && !ops.empty()) pdc_paths.emplace_back(ops[0], true);
    if (c == "get" || c == "rm")
        for (std::size_t i = 0; i < ops.size() - (c == "get" ? 1 : 0); ++i)
            pdc_paths.emplace_back(ops[i], true);
    if (c == "put") pdc_paths.emplace_back(ops.back(), false);
    if (c == "exists" || c == "sync") pdc_paths.emplace_back(ops[0], false);
    for (const auto& [path, wildcard] : pdc_paths)
        if (const std::string why = WhyNotPdcPath(path, wildcard); !why.empty())
            return Failure{PDCLINK_INVALID_PATH, path, why};
    if (c == "get" && args.ports.size() == 1) {
        std::error_code error;
        if (!std::filesystem::is_directory(ops.back(), error))
            return Failure{PDCLINK_PC_IO_FAIL, ops.back(), "no such folder on the PC"};
    }
    return std::nullopt;
}

}  // namespace

int ParseArgs(int argc, char** argv, Args& args) {
    CLI::App app{"caddis-cli: every PDC operation from the command line", "caddis-cli"};
    app.footer(std::string(kExamples) + "\n" + ExitCodeTable());
    app.require_subcommand(1);
    app.fallthrough();

    app.add_option("-p,--port", args.ports,
                   "COM1 to COM9, usb, or a device path such as /dev/ttyUSB0; give it several "
                   "times to run the command on each device at once")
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

    app.add_subcommand("info", "the device's identity, clock and drives");
    auto* ls = app.add_subcommand("ls", "list a PDC directory (default C:\\)");
    ls->add_option("path", args.operands, "PDC-PATH, a wildcard allowed on its last name")
        ->expected(0, 1);
    ls->add_flag("-l", args.long_listing, "long form: size or <DIR>, date and time");
    auto* get = app.add_subcommand("get", "copy PDC files into a PC folder");
    get->add_option("paths", args.operands,
                    "PDC-PATH... PC-DIR; wildcards on the last name, as in C:\\DATA\\*.DAT")
        ->required();
    get->add_flag("-r,--recursive", args.recursive, "copy whole directories");
    auto* put = app.add_subcommand("put", "copy PC files into a PDC directory");
    put->add_option("paths", args.operands, "PC-PATH... PDC-DIR; names must be 8.3")->required();
    auto* rm = app.add_subcommand("rm", "delete PDC files");
    rm->add_option("paths", args.operands, "PDC-PATH...; wildcards on the last name")->required();
    auto* exists = app.add_subcommand("exists", "exit 0 if the file or directory exists, 5 if not");
    exists->add_option("path", args.operands, "PDC-PATH")->required()->expected(1);
    std::string drive;
    const auto drive_check = CLI::IsMember({"C", "D", "C:", "D:"}, CLI::ignore_case);
    auto* format = app.add_subcommand("format", "format drive C or D (asks first)");
    format->add_option("drive", drive, "C or D")->required()->check(drive_check);
    format->add_flag("-y,--yes", args.yes, "do not ask (needed without a terminal)");
    auto* defrag = app.add_subcommand("defrag", "defragment drive C or D");
    defrag->add_option("drive", drive, "C or D")->required()->check(drive_check);
    app.add_subcommand("firmware", "upgrade the firmware from the image staged on C:");
    auto* date = app.add_subcommand("date", "show the device's clock, or set it");
    date->add_option("--set", args.set_clock,
                     "now, or a local date and time such as 2026-12-16T08:14:03");
    app.add_subcommand("serial", "the device's serial number");
    app.add_subcommand("version", "the library's version, and the device's with --port");
    auto* sync = app.add_subcommand("sync", "copy from the device what is new or changed");
    sync->add_option("paths", args.operands, "PDC-DIR PC-DIR")->required();

    try {
        app.parse(argc, argv);
        args.command = app.get_subcommands().front()->get_name();
        if (!drive.empty()) args.drive = static_cast<char>(std::toupper(drive[0]));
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
