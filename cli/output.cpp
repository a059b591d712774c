/*
 * Turns finished runs into printed output and a single exit code. PrintOutcome folds the runs'
 * exit codes into the worst, gathers their failures, writes the results to standard output as JSON
 * or as lines, and then hands the failures to PrintErrors for standard error. Plain lines pass
 * through Printable, while JSON documents rely on Dump for escaping. A failure that gives no
 * reason of its own is described by the text of its exit class, in both forms.
 */
#include "cli/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/printable.h"

namespace cli {
namespace {

// A line for a person: whatever a device put in it is shown, never obeyed.
void Out(std::FILE* to, const std::string& text) {
    const std::string line = Printable(text);
    std::fwrite(line.data(), 1, line.size(), to);
    std::fputc('\n', to);
}

// A --json document, escaped as JSON escapes.
void OutJson(std::FILE* to, const json::Value& document) {
    const std::string text = document.Dump();
    std::fwrite(text.data(), 1, text.size(), to);
    std::fputc('\n', to);
}

// Port "COM3" with serial number "0042" gives "COM3 0042"; while the serial number is empty, the
// port stands alone.
std::string Title(const Device& d) {
    return d.serial_number.empty() ? d.port : d.port + " " + d.serial_number;
}

}  // namespace

// The subject is left out when it is empty or when the reason already names it. Otherwise what
// "C:\A.DAT" and why "not found" give "C:\A.DAT: not found".
std::string FailureText(const Failure& f) {
    const std::string why = f.why.empty() ? ExitClassText(ExitFor(f.status)) : f.why;
    return f.why_names_it || f.what.empty() ? why : f.what + ": " + why;
}

json::Value ErrorRecord(const std::string& port, const Failure& f) {
    auto record = json::Value::Object();
    // With no port the key is absent, not an empty string.
    if (!port.empty()) record.Set("port", port);
    return record.Set("what", f.what)
        .Set("status", f.status)
        .Set("exit", ExitFor(f.status))
        .Set("message", f.why.empty() ? ExitClassText(ExitFor(f.status)) : f.why);
}

bool StderrIsJournal() {
    // "<device>:<inode>" of the stream systemd connected: stderr only when it is still that one
    // (systemd.exec(5)), not a pipe a child of the service was given.
    const char* stream = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0, inode = 0;
    // Both numbers have to parse; an unset or malformed variable counts as no journal.
    if (!stream || std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat facts {};
    return ::fstat(STDERR_FILENO, &facts) == 0 && facts.st_dev == device && facts.st_ino == inode;
}

void PrintErrors(bool json, int exit_code,
                 const std::vector<std::pair<std::string, Failure>>& failures) {
    if (json) {
        auto errors = json::Value::Array();
        for (const auto& [port, f] : failures) errors.Push(ErrorRecord(port, f));
        OutJson(stderr,
                json::Value::Object().Set("exit", exit_code).Set("errors", std::move(errors)));
        return;
    }
    // The priority has to be the first thing on the line to be read as one, so it goes ahead of
    // the program's name.
    const std::string priority = StderrIsJournal() ? "<3>" : "";
    for (const auto& [port, f] : failures)
        if (!f.told)
            Out(stderr,
                priority + "caddis-cli: " + (port.empty() ? "" : port + ": ") + FailureText(f));
}

int PrintOutcome(const Args& args, const std::vector<DeviceRun>& runs, bool interrupted) {
    // An interruption is the starting value, so it takes part in the comparison even when each
    // report ended well.
    int exit_code = interrupted ? kExitCancelled : kExitOk;
    for (const auto& run : runs) exit_code = Worst(exit_code, run.report.Exit());
    const bool many = runs.size() > 1;

    std::vector<std::pair<std::string, Failure>> failures;
    // The port is recorded only when there are several devices. For a single one it stays empty,
    // which drops the port from both the text line and the JSON record.
    for (const auto& run : runs)
        for (const auto& f : run.report.Failures())
            failures.emplace_back(many ? run.device.port : std::string(), f);

    if (args.json) {
        // A single run's result is the whole document, and a null result prints nothing. Several
        // runs are wrapped in one object with an entry for each device, null results included, so
        // a script can match entries to ports. Both this branch and the caller's contract need at
        // least one run.
        if (!many) {
            if (!runs.front().report.Result().IsNull())
                OutJson(stdout, runs.front().report.Result());
        } else {
            auto devices = json::Value::Array();
            for (const auto& run : runs)
                devices.Push(json::Value::Object()
                                 .Set("port", run.device.port)
                                 .Set("serial_number", run.device.serial_number)
                                 .Set("exit", run.report.Exit())
                                 .Set("result", run.report.Result()));
            OutJson(
                stdout,
                json::Value::Object().Set("exit", exit_code).Set("devices", std::move(devices)));
        }
    } else {
        for (const auto& run : runs) {
            if (many) Out(stdout, "== " + Title(run.device) + " ==");
            for (const auto& line : run.report.Lines()) Out(stdout, line);
        }
        if (many) {
            Out(stdout, "==");
            std::size_t ok = 0;
            for (const auto& run : runs) {
                const int e = run.report.Exit();
                // The comparison adds 1 for a device that ended well and 0 otherwise.
                ok += e == kExitOk;
                Out(stdout, Title(run.device) + ": " + ExitClassText(e));
            }
            Out(stdout, std::to_string(ok) + " of " + std::to_string(runs.size()) + " devices ok");
        }
    }
    // Standard output is buffered, so without this the errors could appear ahead of the results
    // when both streams go to the same place.
    std::fflush(stdout);
    // A Ctrl+C after the last call still ends the run as cancelled, and says so.
    if (interrupted && failures.empty())
        failures.emplace_back("", Failure{PDCLINK_CANCELLED, "", "interrupted"});
    if (!failures.empty()) PrintErrors(args.json, exit_code, failures);
    return exit_code;
}

}  // namespace cli
