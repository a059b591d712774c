// ls: a PDC directory's names, one a line; -l adds size (or <DIR>), date and time. A wildcard
// on the last name lists the matching entries of its directory. Names are shown as the device
// gave them, even those that are not 8.3 names (output.h keeps their control bytes off the
// terminal).
#include <cinttypes>
#include <cstdio>

#include "cli/commands/commands.h"
#include "cli/glob.h"
#include "cli/listing.h"
#include "cli/local_time.h"
#include "cli/pdc_names.h"

namespace cli {
namespace {

std::string LongLine(const pdclink_entry& e) {
    char size[24];
    if (e.is_directory)
        std::snprintf(size, sizeof size, "%12s", "<DIR>");
    else
        std::snprintf(size, sizeof size, "%12" PRIu64, static_cast<std::uint64_t>(e.size));
    std::string when = IsoText(e.modified);
    when[10] = ' ';
    return std::string(size) + "  " + when + "  " + e.name;
}

}  // namespace

void RunLs(const Args& args, Device& device, Report& report) {
    const std::string path = NormalPdcPath(args.operands.empty() ? "C:\\" : args.operands[0]);
    std::vector<pdclink_entry> entries;
    if (HasWildcard(SplitPdc(path).name)) {
        std::vector<PdcItem> items;
        if (!Match(device.link, path, items, report)) return;
        for (const auto& item : items) entries.push_back(item.entry);
    } else if (const int status = ListDir(device.link, path, entries); status != PDCLINK_OK) {
        return report.FailCall(device.link, status, path);
    }
    auto records = json::Value::Array();
    for (const auto& e : entries) {
        report.Line(args.long_listing ? LongLine(e) : std::string(e.name));
        records.Push(EntryRecord(e));
    }
    report.Result().Set("path", path).Set("entries", std::move(records));
}

}  // namespace cli
