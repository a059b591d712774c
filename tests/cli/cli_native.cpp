// The native flavour of caddis-cli for the tests (cli_process.h): the program of this build,
// given ports and paths as they are.
#include "tests/cli/cli_process.h"

namespace caddis_test {

std::vector<std::string> CliCommand(const std::vector<std::string>& args) {
    std::vector<std::string> command = {BuildPath("CADDIS_CLI_PATH")};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

bool CliUnderWine() { return false; }

std::string CliPort(const std::filesystem::path& link, int) { return link.string(); }

std::string CliPath(const std::filesystem::path& path) { return path.string(); }

}  // namespace caddis_test
