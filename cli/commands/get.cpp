// get: PDC files (wildcards on the last name) into a PC folder; -r takes whole directories,
// their subfolders made on the PC. One batch for all of them.
#include "batch.h"
#include "commands.h"
#include "listing.h"

namespace cli {

void RunGet(const Args& args, Device& device, Report& report) {
    namespace fs = std::filesystem;
    const std::vector<std::string> sources(args.operands.begin(), args.operands.end() - 1);
    const auto folder = DeviceFolder(args.operands.back(), device, false, report);
    if (!folder) return;

    std::vector<FileCopy> copies;
    std::vector<fs::path> dirs;
    for (const auto& source : sources) {
        if (report.LinkLost()) return;
        std::vector<PdcItem> items;
        if (!Resolve(device.link, source, items, report)) continue;
        for (const auto& item : items) {
            if (!item.entry.is_directory) {
                copies.push_back({item.path, (*folder / item.entry.name).string()});
            } else if (!args.recursive) {
                report.Fail(PDCLINK_BAD_ARGUMENT, item.path, "a directory: -r copies directories");
            } else {
                // A directory comes with its own name, except a drive root.
                const fs::path base = item.entry.name[0] ? fs::path(item.entry.name) : fs::path();
                if (!base.empty()) dirs.push_back(base);
                std::vector<TreeFile> files;
                if (!Walk(device.link, item.path, base, files, dirs, report)) continue;
                for (const auto& f : files)
                    copies.push_back({f.pdc_path, (*folder / f.relative).string()});
            }
        }
    }
    for (const auto& dir : dirs) {
        std::error_code error;
        fs::create_directories(*folder / dir, error);
        if (error)
            return report.Fail(PDCLINK_PC_IO_FAIL, (*folder / dir).string(), error.message());
    }
    const std::size_t done = GetFiles(device, copies, report);
    report.Result().Set("folder", folder->string()).Set("copied", CopyRecords(copies, done));
    report.Line(std::to_string(done) + " of " + std::to_string(copies.size()) +
                " files copied to " + folder->string());
}

}  // namespace cli
