#include "cli/dock/collect.h"

#include <map>

#include "cli/batch.h"
#include "cli/file_time.h"
#include "cli/glob.h"
#include "cli/interrupt.h"
#include "cli/listing.h"
#include "cli/pc_copies.h"
#include "cli/pc_paths.h"
#include "cli/pdc_names.h"

namespace cli::dock {
namespace {

namespace fs = std::filesystem;

struct Wanted {
    std::string pdc_path;
    fs::path to;
    pdclink_entry entry;
};

// The failures of a lookup, but for "not found": a rule whose directory or wildcard finds
// nothing has simply nothing to collect today. False when one was kept.
bool KeepFailures(const Report& lookup, Report& report) {
    bool kept = false;
    for (const auto& f : lookup.Failures())
        if (f.status != PDCLINK_NOT_FOUND) {
            report.Fail(f);
            kept = true;
        }
    return !kept;
}

// The files a rule names, with where each goes below folder: a file, what a wildcard matches
// (files only), a directory's files, or with recursive everything below the directory.
void FilesOf(pdclink* link, const CollectRule& rule, const fs::path& folder,
             std::vector<Wanted>& wanted, Report& report) {
    Report lookup;
    std::vector<PdcItem> items;
    if (!Resolve(link, rule.pdc_path, items, lookup)) {
        KeepFailures(lookup, report);
        return;
    }
    const bool names_a_directory = !HasWildcard(SplitPdc(rule.pdc_path).name);
    for (const auto& item : items) {
        if (!item.entry.is_directory) {
            wanted.push_back({item.path, folder / item.entry.name, item.entry});
        } else if (rule.recursive) {
            std::vector<TreeFile> files;
            std::vector<fs::path> dirs;
            if (!Walk(link, item.path, {}, files, dirs, lookup)) continue;
            for (const auto& f : files)
                wanted.push_back({f.pdc_path, folder / f.relative, f.entry});
        } else if (names_a_directory) {
            std::vector<PdcItem> inside;
            if (!Resolve(link, JoinPdc(item.path, "*"), inside, lookup)) continue;
            for (const auto& f : inside)
                if (!f.entry.is_directory)
                    wanted.push_back({f.path, folder / f.entry.name, f.entry});
        }
    }
    KeepFailures(lookup, report);
}

// Rules that overlap bring a file once; two device files for one PC file is the profile's
// fault, and the second stays on the device.
std::vector<Wanted> WithoutClashes(std::vector<Wanted> wanted, Report& report) {
    std::map<fs::path, std::string> taken;  // PC file -> the PDC file it holds
    std::vector<Wanted> kept;
    for (auto& w : wanted) {
        const auto [at, fresh] = taken.emplace(w.to, w.pdc_path);
        if (fresh)
            kept.push_back(std::move(w));
        else if (at->second != w.pdc_path)
            report.Fail(PDCLINK_BAD_ARGUMENT, w.pdc_path,
                        "collected to " + w.to.string() + " as " + at->second +
                            " is: the profile's rules clash; left on the device");
    }
    return kept;
}

class Collector {
public:
    Collector(Device& device, DockLog& log, Report& report)
        : device_(device), log_(log), report_(report) {}

    Collection Take(const std::vector<CollectRule>& rules, const fs::path& folder) {
        std::vector<Wanted> wanted;
        for (const auto& rule : rules) {
            if (report_.LinkLost()) return std::move(done_);
            FilesOf(device_.link, rule, folder, wanted, report_);
        }
        // Everything in one batch: a batch a device leaving its cradle cuts keeps what arrived
        // of the file it was in as a hidden part, which the next dock continues.
        std::vector<const Wanted*> batch;
        wanted = WithoutClashes(std::move(wanted), report_);
        for (const auto& w : wanted) {
            if (SameAsListed(w.to, w.entry))
                done_.safe.push_back(w.pdc_path);
            else if (MakeFolder(w))
                batch.push_back(&w);
        }
        std::vector<FileCopy> copies;
        for (const Wanted* w : batch) copies.push_back({w->pdc_path, PcText(w->to)});
        for (const std::size_t i : GetEach(device_, copies, report_)) Verify(*batch[i]);
        return std::move(done_);
    }

private:
    bool MakeFolder(const Wanted& w) {
        std::error_code error;
        fs::create_directories(w.to.parent_path(), error);
        if (!error) return true;
        report_.Fail(PDCLINK_PC_IO_FAIL, w.to.parent_path().string(), error.message());
        return false;
    }

    void Verify(const Wanted& w) {
        const auto facts = RegularFileFacts(w.to);
        if (!facts || facts->size != w.entry.size) {
            log_.Warning(w.pdc_path + " changed while it was copied (" +
                         std::to_string(w.entry.size) +
                         " bytes listed): left on the device for the next dock");
            return;
        }
        // Without its time the copy is still whole: the next dock only copies it again.
        if (!TakeListedTime(w.to, w.entry))
            report_.Fail(PDCLINK_PC_IO_FAIL, w.to.string(), "its modification time cannot be set");
        log_.Info("collected " + w.pdc_path + " -> " + w.to.string() + " (" +
                  std::to_string(w.entry.size) + " bytes)");
        done_.copied.push_back({w.pdc_path, w.to, w.entry.size});
        done_.safe.push_back(w.pdc_path);
    }

    Device& device_;
    DockLog& log_;
    Report& report_;
    Collection done_;
};

}  // namespace

Collection Collect(Device& device, const std::vector<CollectRule>& rules, const fs::path& folder,
                   DockLog& log, Report& report) {
    return Collector(device, log, report).Take(rules, folder);
}

}  // namespace cli::dock
