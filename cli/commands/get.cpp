// get: PDC files (wildcards on the last name) into a PC folder; -r takes whole directories,
// their subfolders made on the PC. One batch for all of them. Every name joined to the PC
// folder is one the device gave and listing.h checked to be an 8.3 name, so nothing lands
// outside it; and nothing is made on the PC before every listing has been read and believed.
#include "cli/batch.h"
#include "cli/commands/commands.h"
#include "cli/listing.h"
#include "cli/pc_paths.h"

namespace cli {

void RunGet(const Args& args, Device& device, Report& report) {
    namespace fs = std::filesystem;
    const std::vector<std::string> sources(args.operands.begin(), args.operands.end() - 1);

    struct Wanted {
        std::string pdc_path;
        fs::path relative;  // below the PC folder
    };
    std::vector<Wanted> wanted;
    std::vector<fs::path> dirs;
    for (const auto& source : sources) {
        if (report.LinkLost()) return;
        std::vector<PdcItem> items;
        if (!Resolve(device.link, source, items, report)) continue;
        for (const auto& item : items) {
            if (!item.entry.is_directory) {
                wanted.push_back({item.path, item.entry.name});
            } else if (!args.recursive) {
                report.Fail(PDCLINK_BAD_ARGUMENT, item.path, "a directory: -r copies directories");
            } else {
                // A directory comes with its own name, except a drive root.
                const fs::path base = item.entry.name[0] ? fs::path(item.entry.name) : fs::path();
                std::vector<TreeFile> files;
                if (!Walk(device.link, item.path, base, files, dirs, report)) continue;
                if (!base.empty()) dirs.push_back(base);
                for (const auto& f : files) wanted.push_back({f.pdc_path, f.relative});
            }
        }
    }
    // A line that failed, or a device that lied about its names, gets nothing made or copied.
    if (report.LinkLost()) return;

    const auto folder = DeviceFolder(args.operands.back(), device, false, report, dirs);
    if (!folder) return;
    std::vector<FileCopy> copies;
    for (const auto& w : wanted) copies.push_back({w.pdc_path, PcText(*folder / w.relative)});
    const std::size_t done = GetFiles(device, copies, report);
    report.Result().Set("folder", PcText(*folder)).Set("copied", CopyRecords(copies, done));
    report.Line(std::to_string(done) + " of " + std::to_string(copies.size()) +
                " files copied to " + PcText(*folder));
}

}  // namespace cli
