/*
 * Takes one docked device through its profile, in two stages. PrepareDock settles which profile
 * applies and moves it into args; RunDock dereferences it there, so it depends on PrepareDock
 * having returned -1. RunDock picks the rules for the connected serial number and runs the steps
 * in a fixed order, with the safe list from Collect as the sole input to Remove. The steps share
 * one Report: its lost link, or an interrupt, holds back the steps still to come, and its failures
 * feed both the log and the closing JSON summary.
 */
#include "cli/dock/dock.h"

#include <cstdio>

#include "cli/batch.h"
#include "cli/commands/commands.h"
#include "cli/dock/collect.h"
#include "cli/dock/dock_log.h"
#include "cli/dock/push.h"
#include "cli/dock/spool.h"
#include "cli/interrupt.h"
#include "cli/local_time.h"
#include "cli/output.h"

namespace cli {
namespace dock {
namespace {

namespace fs = std::filesystem;

// A profile not found or not read (PDCLINK_PC_IO_FAIL), or one that does not parse
// (PDCLINK_BAD_ARGUMENT): its one line.
int BadProfile(const Args& args, const caddis::Failure& failure) {
    const int exit_code = ExitFor(failure.code);
    PrintErrors(args.json, exit_code, {{"", Failure{failure.code, "", failure.why}}});
    return exit_code;
}

// The link can do nothing more for the dock: lost, or SIGTERM or Ctrl+C came.
bool Stopped(const Report& report) { return report.LinkLost() || interrupt::Requested(); }

// Deletes on the device what is safely on the PC, in order; the first failure stops it.
std::vector<std::string> Remove(Device& device, const std::vector<std::string>& safe, DockLog& log,
                                Report& report) {
    std::vector<std::string> removed;
    for (const auto& path : safe) {
        // Asked before each file, so a pulled device or SIGTERM ends the loop between two
        // deletions. What was deleted until then is still returned and reaches the summary.
        if (Stopped(report)) break;
        const int status = pdclink_delete(device.link, path.c_str());
        if (status != PDCLINK_OK) {
            report.FailCall(device.link, status, path);
            break;
        }
        log.Info("removed " + path);
        removed.push_back(path);
    }
    return removed;
}

// Gives back the time that was sent, for the summary, or nullopt when the device refused it; the
// failure is then in the report.
std::optional<pdclink_time> SetClock(Device& device, DockLog& log, Report& report) {
    const pdclink_time now = LocalNow();
    const int status = pdclink_set_clock(device.link, &now);
    if (status != PDCLINK_OK) {
        report.FailCall(device.link, status, "clock");
        return std::nullopt;
    }
    log.Info("clock set to " + IsoText(now));
    return now;
}

json::Value Summary(const Device& device, const fs::path& folder, const Collection& collection,
                    const std::vector<std::string>& removed, const std::vector<Pushed>& pushed,
                    const std::optional<pdclink_time>& clock, const Report& report) {
    // Taken from copied, not from safe: with five safe files of which three were on the PC
    // already, "collected" has two entries while "removed" may have five.
    auto collected = json::Value::Array();
    for (const auto& c : collection.copied)
        collected.Push(json::Value::Object()
                           .Set("from", c.from)
                           .Set("to", c.to.string())
                           .Set("bytes", c.bytes));
    auto removed_list = json::Value::Array();
    for (const auto& r : removed) removed_list.Push(r);
    auto pushed_list = json::Value::Array();
    for (const auto& p : pushed)
        pushed_list.Push(
            json::Value::Object().Set("from", p.from).Set("to", p.to).Set("bytes", p.bytes));
    auto failures = json::Value::Array();
    for (const auto& f : report.Failures()) failures.Push(ErrorRecord("", f));
    return json::Value::Object()
        .Set("serial_number", device.serial_number)
        .Set("folder", folder.string())
        .Set("collected", std::move(collected))
        .Set("removed", std::move(removed_list))
        .Set("pushed", std::move(pushed_list))
        .Set("clock", clock ? json::Value(IsoText(*clock)) : json::Value())
        .Set("failures", std::move(failures));
}

}  // namespace

int PrepareDock(Args& args) {
    const std::optional<fs::path> given =
        args.profile_file.empty() ? std::nullopt : std::optional<fs::path>(args.profile_file);
    const auto found = FindProfile(given);
    // Only --enabled without --profile ends this quietly. A profile the user named and that is not
    // found goes on to BadProfile, with its error and exit code.
    if (!found && args.dock_enabled && !given) {
        // No profile anywhere: nobody asked for docking.
        std::fprintf(stderr, "caddis-cli: %s; docking is off\n", found.Error().why.c_str());
        return 1;
    }
    if (!found) return BadProfile(args, found.Error());
    auto profile = LoadProfile(*found);
    if (!profile) return BadProfile(args, profile.Error());
    // The profile has been parsed in full by now, so --enabled reports a faulty one instead of
    // answering yes or no.
    if (args.dock_enabled) return profile->docking ? kExitOk : 1;
    args.profile = std::move(*profile);
    args.quiet = true;  // the log's lines are its progress
    return -1;
}

}  // namespace dock

void RunDock(const Args& args, Device& device, Report& report) {
    using namespace dock;
    const std::string serial_folder = SerialFolderName(device);
    // A device without a serial number is named by its port in the log.
    DockLog log(device.serial_number.empty() ? device.port : device.serial_number,
                DockLog::StderrStyle(args.json), report);
    const DeviceProfile& profile = args.profile->For(device.serial_number);
    const fs::path folder = CollectFolder(profile.into, serial_folder);

    const Collection collection = Collect(device, profile.collect, folder, log, report);
    std::vector<std::string> removed;
    // Runs after a partly failed collect too, since safe lists only files the PC holds; with the
    // link lost, Remove stops before its first deletion.
    if (profile.remove_after_copy) removed = Remove(device, collection.safe, log, report);
    std::vector<Pushed> pushed;
    if (!Stopped(report)) {
        PushLedger ledger = PushLedger::Load(LedgerFile(serial_folder));
        pushed = Push(device, profile.push, ledger, log, report);
    }
    std::optional<pdclink_time> clock;
    if (profile.set_clock && !Stopped(report)) clock = SetClock(device, log, report);

    // A clock that was set does not count as work here, and a failure keeps the line from being
    // logged.
    if (collection.copied.empty() && removed.empty() && pushed.empty() && !report.Failed())
        log.Info("nothing to collect, remove or push");
    // Failures are otherwise logged ahead of the next Info or Warning line; this takes those that
    // came after the last one.
    log.Failures();
    // Built last, so that it holds the failures of every step.
    report.Result() = Summary(device, folder, collection, removed, pushed, clock, report);
}

}  // namespace cli
