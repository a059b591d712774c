#include "cli/dock/dock_log.h"

#include "cli/output.h"
#include "cli/printable.h"

namespace cli::dock {

DockLog::Style DockLog::StderrStyle(bool json) {
    return json ? Style::kNone : StderrIsJournal() ? Style::kJournal : Style::kPlain;
}

DockLog::DockLog(std::string device, Style style, Report& report, std::FILE* to)
    : device_(std::move(device)), style_(style), report_(report), to_(to) {}

void DockLog::Write(const char* priority, const std::string& text) {
    if (style_ == Style::kNone) return;
    // What the device named (its serial number, its file names) is shown, never obeyed.
    const std::string line =
        (style_ == Style::kJournal ? priority : "") + Printable(device_ + ": " + text) + "\n";
    std::fwrite(line.data(), 1, line.size(), to_);
    std::fflush(to_);
}

void DockLog::Info(const std::string& text) {
    Failures();  // in the order they happened
    Write("<6>", text);
}

void DockLog::Warning(const std::string& text) {
    Failures();
    Write("<4>", text);
}

void DockLog::Failures() {
    for (const auto& f : report_.TakeUntold()) Write("<3>", "failed " + FailureText(f));
}

}  // namespace cli::dock
