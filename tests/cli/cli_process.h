// caddis-cli as a child process for the tests (child_process.h), and a script's view of its
// --json output.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/build_paths.h"


namespace caddis_test {

using CliResult = ChildResult;

// caddis-cli with these arguments, to its end.
CliResult RunCli(const std::vector<std::string>& args, const ChildOptions& options = {});

// A value out of a JSON document, by a Python expression over it as d (d['entries'][0]['name']),
// printed by python3's json module: what a script using --json would read. "" and a test
// failure when the document is not JSON.
std::string JsonPick(const std::string& document, const std::string& expression);

}  // namespace caddis_test
