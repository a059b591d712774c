// caddis-cli as a child process for the tests (child_process.h), and a script's view of its
// --json output. The tests run one of two flavours of it, each linked into its own test
// program: the native program (cli_native.cpp), or caddis-cli.exe under Wine (cli_wine.cpp),
// which reaches the emulators through COM ports and takes PC paths as Windows paths.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"

namespace caddis_test {

using CliResult = ChildResult;

// The command line that runs caddis-cli with these arguments; a path in the temporary folder,
// where the tests keep their PC folders, is given as the flavour's PC path (CliPath).
std::vector<std::string> CliCommand(const std::vector<std::string>& args);

// Whether caddis-cli runs as caddis-cli.exe under Wine (cli_wine.cpp) rather than natively.
bool CliUnderWine();

// caddis-cli with these arguments, to its end.
CliResult RunCli(const std::vector<std::string>& args, const ChildOptions& options = {});

// The port that reaches the line at link (an emulator's or linesim's end): the link itself, or
// under Wine the port COM<com> (1 to 4), made to lead there.
std::string CliPort(const std::filesystem::path& link, int com = 1);

// A PC path as caddis-cli takes and shows it: the path itself, or under Wine Z:\ and the
// path with backslashes.
std::string CliPath(const std::filesystem::path& path);

// What a run said, for a failure's message: its exit status, stderr and stdout (under Wine a
// crash report goes to stdout).
std::string Told(const CliResult& result);

// A value out of a JSON document, by a Python expression over it as d (d['entries'][0]['name']),
// printed by python3's json module: what a script using --json would read. "" and a test
// failure when the document is not JSON.
std::string JsonPick(const std::string& document, const std::string& expression);

}  // namespace caddis_test
