// The exit codes of caddis-cli: one per class of failure, decided from pdclink's status codes
// in one table, so a script can tell "no such file" from "the line failed".
#pragma once

#include <string>

namespace cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitBadArguments = 2,
    kExitNoDevice = 3,  // the port could not be opened, or no device answered
    kExitRefused = 4,   // the device refused or failed the request
    kExitNotFound = 5,
    kExitLineFailed = 6,  // the line broke, fell silent, or carried nonsense
    kExitPcFile = 7,      // a PC file or folder could not be read or written
    kExitInternal = 8,    // the library failed inside itself (out of memory, a fault of its own)
    kExitCancelled = 130  // Ctrl+C, or a confirmation declined
};

// The exit code for a pdclink status code (PDCLINK_OK gives 0).
int ExitFor(int status);

// A few words for an exit code's class: "not found", "line failed".
const char* ExitClassText(int exit_code);

// The worse of two exit codes: a cancel over everything, then the higher class.
int Worst(int a, int b);

// The table for --help's footer and the manual page.
std::string ExitCodeTable();

}  // namespace cli
