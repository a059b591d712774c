// The command line: global options, the command and its operands, read by CLI11.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/dock/profile.h"
#include "link_rt/pdclink.h"

namespace CLI {
class App;
}

namespace cli {

struct Args {
    std::vector<std::string> ports;  // as pdclink_open takes them: "COM1", "USB", "/dev/..."
    unsigned baud = 115200;
    int timeout_ms = 0;  // 0: the library's setting
    bool json = false;
    bool quiet = false;

    std::string command;
    std::vector<std::string> operands;     // the command's paths
    bool long_listing = false;             // ls -l
    bool recursive = false;                // get -r
    bool yes = false;                      // format --yes
    char drive = 0;                        // format, defrag: 'C' or 'D'
    std::string set_clock;                 // date --set: "now" or ISO text
    std::optional<pdclink_time> clock;     // date --set's date and time, unless "now"
    std::string profile_file;              // dock --profile
    bool dock_enabled = false;             // dock --enabled
    std::optional<dock::Profile> profile;  // the dock's, read before any port is opened
};

// Reads argv into args. Returns -1 to go on, or the exit code when parsing ended it (help,
// or bad arguments, already reported on stderr: as JSON with --json). Whatever can be refused
// without a device is refused here, before any port is opened.
int ParseArgs(int argc, char** argv, Args& args);

// The global options and every command of the command table, declared on app to be read into
// args: what ParseArgs reads, and what the bash completion is made from.
void DeclareCommandLine(CLI::App& app, Args& args);

}  // namespace cli
