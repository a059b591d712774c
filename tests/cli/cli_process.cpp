/*
 * Runs child processes to their end and turns their output into text the tests can compare:
 * caddis-cli by the flavour's command line, and python3 for one value out of a JSON document.
 */
#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

namespace caddis_test {

CliResult RunCli(const std::vector<std::string>& args, const ChildOptions& options) {
    Child child(CliCommand(args), options);
    return child.Wait();
}

std::string Told(const CliResult& result) {
    return "exit " + std::to_string(result.exit) + "\n--- stderr\n" + result.err +
           "\n--- stdout\n" + result.out;
}

std::string JsonPick(const std::string& document, const std::string& expression) {
    ChildOptions given;
    given.input = document;
    // The expression is pasted in as Python source. Strings and numbers print bare, the rest as
    // JSON, with no newline added, so callers compare exact text.
    Child python({caddis_test::BuildPath("PYTHON3_PATH"), "-c",
                  "import json, sys\nd = json.load(sys.stdin)\nv = " + expression +
                      "\nprint(json.dumps(v) if isinstance(v, (dict, list, bool)) or v is None "
                      "else v, end='')"},
                 given);
    const CliResult r = python.Wait(std::chrono::seconds(20));
    EXPECT_EQ(r.exit, 0) << "not JSON, or no " << expression << ": " << r.err << "\n" << document;
    return r.out;
}

}  // namespace caddis_test
