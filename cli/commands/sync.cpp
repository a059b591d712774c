// sync: copies from a PDC directory (and its subdirectories) to a PC folder what is new or
// changed there, judged by size and modification time against the listing, and nothing else:
// a second run copies nothing. A copied file takes the device's modification time (local
// time on the device), which is what makes the next run's comparison hold.
#include <fcntl.h>
#include <sys/stat.h>

#include "cli/batch.h"
#include "cli/commands/commands.h"
#include "cli/listing.h"
#include "cli/local_time.h"
#include "cli/pdc_names.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

bool Unchanged(const fs::path& local, const pdclink_entry& entry) {
    struct stat facts {};
    if (::lstat(local.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
    const auto modified = ToTimeT(entry.modified);
    return modified && static_cast<std::uint64_t>(facts.st_size) == entry.size &&
           facts.st_mtim.tv_sec == *modified;
}

bool SetModified(const fs::path& local, const pdclink_entry& entry) {
    const auto modified = ToTimeT(entry.modified);
    if (!modified) return false;
    const timespec times[2] = {{0, UTIME_OMIT}, {*modified, 0}};
    return ::utimensat(AT_FDCWD, local.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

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
        if (Unchanged(local, f.entry)) continue;
        copies.push_back({f.pdc_path, local.string()});
        copied_from.push_back(&f);
    }
    const std::size_t done = GetFiles(device, copies, report);
    for (std::size_t i = 0; i < done; ++i)
        if (!SetModified(copies[i].to, copied_from[i]->entry))
            report.Fail(PDCLINK_PC_IO_FAIL, copies[i].to, "its modification time cannot be set");

    const std::size_t unchanged = files.size() - copies.size();
    report.Result()
        .Set("folder", folder->string())
        .Set("copied", CopyRecords(copies, done))
        .Set("unchanged", std::uint64_t{unchanged});
    report.Line(std::to_string(done) + " copied, " + std::to_string(unchanged) +
                " unchanged, into " + folder->string());
}

}  // namespace cli
