// sync: copies from a PDC directory (and its subdirectories) to a PC folder what is new or
// changed there, judged by size and modification time against the listing, and nothing else:
// a second run copies nothing. A copied file takes the device's modification time (local
// time on the device), which is what makes the next run's comparison hold.
#include "cli/batch.h"
#include "cli/commands/commands.h"
#include "cli/listing.h"
#include "cli/pc_copies.h"
#include "cli/pc_paths.h"
#include "cli/pdc_names.h"

namespace cli {

namespace fs = std::filesystem;

void RunSync(const Args& args, Device& device, Report& report) {
    const std::string pdc_dir = NormalPdcPath(args.operands[0]);
    // The walk first: a walk that failed makes nothing on the PC, not even the folder.
    std::vector<TreeFile> files;
    std::vector<fs::path> dirs;
    if (!Walk(device.link, pdc_dir, {}, files, dirs, report)) return;
    const auto folder = DeviceFolder(args.operands[1], device, true, report, dirs);
    if (!folder) return;
    std::vector<FileCopy> copies;
    std::vector<const TreeFile*> copied_from;
    for (const auto& f : files) {
        const fs::path local = *folder / f.relative;
        if (SameAsListed(local, f.entry)) continue;
        copies.push_back({f.pdc_path, PcText(local)});
        copied_from.push_back(&f);
    }
    const std::size_t done = GetFiles(device, copies, report);
    for (std::size_t i = 0; i < done; ++i)
        if (!TakeListedTime(PcPath(copies[i].to), copied_from[i]->entry))
            report.Fail(PDCLINK_PC_IO_FAIL, copies[i].to, "its modification time cannot be set");

    const std::size_t unchanged = files.size() - copies.size();
    report.Result()
        .Set("folder", PcText(*folder))
        .Set("copied", CopyRecords(copies, done))
        .Set("unchanged", std::uint64_t{unchanged});
    report.Line(std::to_string(done) + " copied, " + std::to_string(unchanged) +
                " unchanged, into " + PcText(*folder));
}

}  // namespace cli
