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

// A failure as a person reads it: what it concerns and why, each said once.
std::string FailureText(const Failure& f);

// A failure as a --json record: port (when given), what, status, exit, message.
json::Value ErrorRecord(const std::string& port, const Failure& f);

// True when standard error is the systemd journal's stream (JOURNAL_STREAM names it), where
// a line may begin with its priority as sd-daemon(3) has it ("<3>" an error).
bool StderrIsJournal();

// Failures (each with the port it came from, "" for none) on standard error; in plain text
// those told already are left out.
void PrintErrors(bool json, int exit_code,
                 const std::vector<std::pair<std::string, Failure>>& failures);

}  // namespace cli
