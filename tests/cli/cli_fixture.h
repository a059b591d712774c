// One pdcsim on a pseudo-terminal with a small drive C: (DATA with two .DAT files, a .TXT and a
// subfolder) and D:, a PC folder, and caddis-cli run against that port.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/temp_root.h"

namespace caddis_test {

namespace fs = std::filesystem;

// Standard error on a pseudo-terminal.
inline ChildOptions StderrOnTerminal() {
    ChildOptions options;
    options.stderr_terminal = true;
    return options;
}

// Standard input on a pseudo-terminal, this typed into it.
inline ChildOptions Typed(const std::string& input) {
    ChildOptions options;
    options.input = input;
    options.stdin_terminal = true;
    return options;
}

// How many times part is in text.
inline std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(C() / "DATA" / "SCAN1.DAT", "first scan\n");
        WriteText(C() / "DATA" / "SCAN2.DAT", "second scan, longer\n");
        WriteText(C() / "DATA" / "NOTES.TXT", "notes\n");
        WriteText(C() / "DATA" / "OLD" / "SCAN0.DAT", "older scan\n");
        WriteText(C() / "CONFIG.INI", "[pdc]\n");
        fs::create_directories(D());
        ASSERT_TRUE(sim_.Start(StartOptions()));
    }

    virtual std::vector<std::string> StartOptions() const { return {"--serial-number", "SN-42"}; }

    fs::path C() const { return sim_.Root() / "C"; }
    fs::path D() const { return sim_.Root() / "D"; }
    fs::path Pc() const { return pc_.Path(); }
    std::string Port() const { return CliPort(sim_.Link()); }

    // caddis-cli --port <the emulator> args...
    CliResult Cli(std::vector<std::string> args, const ChildOptions& options = {}) {
        args.insert(args.begin(), {"--port", Port()});
        return RunCli(args, options);
    }

    PdcsimProcess sim_;
    TempRoot pc_;
};

}  // namespace caddis_test
