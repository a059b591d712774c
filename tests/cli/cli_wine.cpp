// The Wine flavour of caddis-cli for the tests (cli_process.h): caddis-cli.exe run by Wine,
// under tests/windows/run_cli_under_wine, which maps COM1 to COM4 in Wine's registry to the
// links CADDIS_WINE_PORTS/com1 to com4 (made here to lead to an emulator's line) and keeps one
// Wine server running for all the runs.
#include <gtest/gtest.h>

#include "tests/cli/cli_process.h"

namespace caddis_test {

namespace fs = std::filesystem;

std::string CliPath(const fs::path& path) {
    std::string windows = "Z:" + path.string();
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

// Every PC folder of the tests is a temporary one (temp_root.h): a path there is one to give
// as a Windows path, any other text goes as it is.
std::vector<std::string> CliCommand(const std::vector<std::string>& args) {
    const std::string temporary = fs::temp_directory_path().string() + "/";
    std::vector<std::string> command = {BuildPath("WINE_PATH"), BuildPath("CADDIS_CLI_EXE")};
    for (const auto& arg : args)
        command.push_back(arg.starts_with(temporary) ? CliPath(arg) : arg);
    return command;
}

bool CliUnderWine() { return true; }

std::string CliPort(const fs::path& link, int com) {
    const fs::path mapped = fs::path(BuildPath("CADDIS_WINE_PORTS")) / ("com" + std::to_string(com));
    std::error_code error;
    fs::remove(mapped, error);
    fs::create_symlink(link, mapped, error);
    EXPECT_FALSE(error) << mapped << ": " << error.message();
    return "COM" + std::to_string(com);
}

}  // namespace caddis_test
