// The dock's log: one line per action as it happens, on standard error, each naming the device
// by its serial number ("SN-12345: collected C:\SCANS\A.DAT -> /srv/scans/SN-12345/A.DAT (1234
// bytes)"). When standard error is the journal (the dock runs as a systemd service) each line
// begins with its priority, as sd-daemon(3) has it: <6> what was done, <4> what deserves a
// look, <3> what failed. With --json nothing is logged: the summary says it all.
#pragma once

#include <cstdio>
#include <string>

#include "cli/report.h"

namespace cli::dock {

class DockLog {
public:
    enum class Style { kNone, kPlain, kJournal };
    // How standard error takes the lines: none with --json, with priorities for the journal.
    static Style StderrStyle(bool json);

    // device names the device in every line; report holds the run's failures.
    DockLog(std::string device, Style style, Report& report, std::FILE* to = stderr);

    void Info(const std::string& text);
    void Warning(const std::string& text);
    // Logs, as "failed ...", every failure the report holds that is not told yet, and marks it
    // told, so that it is not printed again at the end.
    void Failures();

private:
    void Write(const char* priority, const std::string& text);

    std::string device_;
    Style style_;
    Report& report_;
    std::FILE* to_;
};

}  // namespace cli::dock
