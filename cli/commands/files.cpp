// rm and exists: the device's files by name. rm takes wildcards on the last name and goes on
// past a file it cannot delete; exists answers by its exit code.
#include "cli/commands/commands.h"
#include "cli/interrupt.h"
#include "cli/listing.h"
#include "cli/pdc_names.h"

namespace cli {

void RunRm(const Args& args, Device& device, Report& report) {
    auto deleted = json::Value::Array();
    for (const auto& arg : args.operands) {
        // The breaks below leave only the inner loop; this check keeps the next operand from being
        // resolved over a lost link.
        if (report.LinkLost()) break;
        std::vector<PdcItem> items;
        if (!Resolve(device.link, arg, items, report)) continue;
        for (const auto& item : items) {
            if (interrupt::Requested()) {
                report.Fail(PDCLINK_CANCELLED, item.path, "interrupted");
                break;
            }
            // A wildcard can match directories too; each is reported and passed over, and the
            // files beside it are still deleted.
            if (item.entry.is_directory) {
                report.Fail(PDCLINK_BAD_ARGUMENT, item.path, "a directory: rm deletes files");
                continue;
            }
            const int status = pdclink_delete(device.link, item.path.c_str());
            if (status != PDCLINK_OK) {
                report.FailCall(device.link, status, item.path);
                if (report.LinkLost()) break;
                continue;
            }
            deleted.Push(item.path);
            report.Line("deleted " + item.path);
        }
    }
    // Set after every way out of the loops, so the result lists the files already deleted even
    // when a later one failed.
    report.Result().Set("deleted", std::move(deleted));
}

void RunExists(const Args& args, Device& device, Report& report) {
    const std::string path = NormalPdcPath(args.operands.front());
    int status = pdclink_file_exists(device.link, path.c_str());
    // The directory is asked for only when no file has that name. Any other failure is kept, so
    // that a broken link is not taken for a missing path.
    if (status == PDCLINK_NOT_FOUND) status = pdclink_dir_exists(device.link, path.c_str());
    if (status != PDCLINK_OK && status != PDCLINK_NOT_FOUND)
        return report.FailCall(device.link, status, path);
    const bool exists = status == PDCLINK_OK;
    // Absence is an answer, not a failure: it changes the exit code, while the result and the line
    // are still given.
    if (!exists) report.Answer(kExitNotFound);
    report.Result().Set("path", path).Set("exists", exists);
    report.Line(path + (exists ? " exists" : " does not exist"));
}

}  // namespace cli
