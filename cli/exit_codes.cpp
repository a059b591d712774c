/*
 * Turns library status codes into the program's exit codes, and exit codes into words. Two tables
 * carry it: one maps a status to an exit code, the other gives each exit code a short text and a
 * longer meaning. ExitFor reads the first; ExitClassText and ExitCodeTable read the second, so a
 * new exit code needs a row there to be named and listed. Worst reduces two exit codes to one.
 */
#include "cli/exit_codes.h"

#include <algorithm>
#include <iterator>

#include "link_rt/pdclink.h"

namespace cli {
namespace {

// One row per status; several statuses may share an exit code, so the mapping cannot be run
// backwards.
struct StatusClass {
    int status;
    int exit_code;
};

// Every status code of pdclink.h and the class it falls in.
constexpr StatusClass kStatusClasses[] = {
    {PDCLINK_OK, kExitOk},
    {PDCLINK_BAD_ARGUMENT, kExitBadArguments},
    {PDCLINK_INVALID_PATH, kExitBadArguments},
    {PDCLINK_PORT_FAIL, kExitNoDevice},
    {PDCLINK_NO_DEVICE, kExitNoDevice},
    {PDCLINK_NOT_OPEN, kExitNoDevice},
    {PDCLINK_DEVICE_FAIL, kExitRefused},
    {PDCLINK_DISK_C_UNFORMATTED, kExitRefused},
    {PDCLINK_DISK_D_UNFORMATTED, kExitRefused},
    {PDCLINK_NO_FIRMWARE, kExitRefused},
    {PDCLINK_BAD_FIRMWARE, kExitRefused},
    {PDCLINK_BUSY, kExitRefused},
    {PDCLINK_NOT_FOUND, kExitNotFound},
    {PDCLINK_CONNECTION_FAIL, kExitLineFailed},
    {PDCLINK_PROTOCOL_FAIL, kExitLineFailed},
    {PDCLINK_PC_IO_FAIL, kExitPcFile},
    {PDCLINK_CANCELLED, kExitCancelled},
    {PDCLINK_INTERNAL_FAIL, kExitInternal},
};

// The short text is what ExitClassText returns, the meaning is what ExitCodeTable prints. Row
// order is the order of the printed table.
struct ExitClass {
    int exit_code;
    const char* text;
    const char* meaning;
};

constexpr ExitClass kExitClasses[] = {
    {kExitOk, "ok", "success"},
    {kExitBadArguments, "bad arguments",
     "bad arguments: an unknown option, a path that is not a PDC path, a name that is not 8.3"},
    {kExitNoDevice, "no device", "the port could not be opened, or no device answered on it"},
    {kExitRefused, "device refused",
     "the device refused or failed the request (unformatted drive, no firmware image, ...)"},
    {kExitNotFound, "not found", "no such file or directory on the device"},
    {kExitLineFailed, "line failed",
     "the line broke, fell silent or carried nonsense (such as names that are not 8.3)"},
    {kExitPcFile, "PC file error", "a PC file or folder could not be read or written"},
    {kExitInternal, "internal error",
     "the library failed inside itself: out of memory, or a fault of its own"},
    {kExitCancelled, "cancelled", "cancelled by Ctrl+C or SIGTERM, or a confirmation was declined"},
};

}  // namespace

// A linear search that takes the first row with the status, so a second row for the same status
// would have no effect.
int ExitFor(int status) {
    const auto* found = std::find_if(std::begin(kStatusClasses), std::end(kStatusClasses),
                                     [status](const StatusClass& c) { return c.status == status; });
    // A code this build does not know is still the device's answer to the request.
    return found == std::end(kStatusClasses) ? kExitRefused : found->exit_code;
}

// The pointer is to a string literal, so callers may keep it and must not free it. A code without
// a row gives "failed" rather than null.
const char* ExitClassText(int exit_code) {
    for (const auto& c : kExitClasses)
        if (c.exit_code == exit_code) return c.text;
    return "failed";
}

// Cancellation is tested first, so it wins whatever its number is. Otherwise the larger number
// wins, which makes the numeric order of the kExit constants their order of severity: renumbering
// them changes the result. Folding it over several codes gives the same answer in any order.
int Worst(int a, int b) {
    if (a == kExitCancelled || b == kExitCancelled) return kExitCancelled;
    return std::max(a, b);
}

std::string ExitCodeTable() {
    std::string table = "Exit codes:\n";
    for (const auto& c : kExitClasses) {
        std::string code = std::to_string(c.exit_code);
        // Pads the code to five columns so that the meanings line up: one digit gets four spaces,
        // three digits get two. A code longer than five characters would make the unsigned
        // subtraction wrap.
        table += "  " + code + std::string(5 - code.size(), ' ') + c.meaning + "\n";
    }
    table += "  With several ports, the worst of the devices' codes.\n";
    return table;
}

}  // namespace cli
