// What caddis-cli prints at the end: each device's lines (or its --json result) on standard
// output, failures on standard error (as JSON with --json), and with several devices a
// summary; the exit code is the worst of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/args.h"
#include "cli/device.h"
#include "cli/report.h"

namespace cli {

struct DeviceRun {
    Device device;
    Report report;
};

// Prints the runs' outcome; returns the exit code.
int PrintOutcome(const Args& args, const std::vector<DeviceRun>& runs, bool interrupted);

// Failures (each with the port it came from, "" for none) on standard error.
void PrintErrors(bool json, int exit_code,
                 const std::vector<std::pair<std::string, Failure>>& failures);

}  // namespace cli
