#include "cli/dock/push.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "cli/batch.h"
#include "cli/glob.h"
#include "cli/listing.h"
#include "cli/local_time.h"
#include "cli/pdc_names.h"

namespace cli::dock {
namespace {

namespace fs = std::filesystem;

struct Candidate {
    std::string pc_path;
    std::string pdc_dir;
    std::string pdc_path;
    PushedFile now;  // the PC side; the device side once listed
};

// The PC file as the ledger describes it, without the device's side.
std::optional<PushedFile> PcSide(const fs::path& file) {
    struct stat facts {};
    if (::stat(file.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    PushedFile side;
    side.pc_path = file.string();
    side.pc_size = static_cast<std::uint64_t>(facts.st_size);
    side.pc_modified_ns =
        static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec;
    return side;
}

// The PC files a rule names: the file, or the regular files its wildcard matches (case as the
// PC has it; hidden files only when the pattern names them), in name order.
std::vector<fs::path> PcFilesOf(const PushRule& rule, Report& report) {
    const fs::path dir = rule.pc_path.parent_path();
    const std::string pattern = rule.pc_path.filename().string();
    if (!HasWildcard(pattern)) return {rule.pc_path};
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        if (::fnmatch(pattern.c_str(), it->path().filename().c_str(), FNM_PERIOD) == 0 &&
            it->is_regular_file())
            files.push_back(it->path());
    if (error) report.Fail(PDCLINK_PC_IO_FAIL, dir.string(), error.message());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

class Pusher {
public:
    Pusher(Device& device, PushLedger& ledger, DockLog& log, Report& report)
        : device_(device), ledger_(ledger), log_(log), report_(report) {}

    std::vector<Pushed> Run(const std::vector<PushRule>& rules) {
        std::vector<Candidate> wanted;
        std::map<std::string, std::string> taken;  // PDC path -> the PC file going there
        for (const auto& rule : rules)
            for (const auto& file : PcFilesOf(rule, report_))
                if (auto c = Check(rule, file, HasWildcard(rule.pc_path.filename().string())))
                    if (Untaken(*c, taken)) wanted.push_back(std::move(*c));

        std::vector<Candidate> going;
        for (auto& c : wanted) {
            if (report_.LinkLost()) return {};
            const auto listed = Listed(c.pdc_dir, c.pdc_path);
            if (!listed) continue;  // no such PDC directory: told once
            if (*listed && ledger_.Holds(c.pdc_path, WithDevice(c.now, **listed))) continue;
            going.push_back(std::move(c));
        }
        std::vector<FileCopy> copies;
        for (const auto& c : going) copies.push_back({c.pc_path, c.pdc_dir});
        const auto done = PutEach(device_, copies, report_);
        // Listed again for what the device made of them: its size and its time.
        for (const std::size_t i : done) listings_.erase(going[i].pdc_dir);
        std::vector<Pushed> pushed;
        for (const std::size_t i : done) {
            const Candidate& c = going[i];
            log_.Info("pushed " + c.pc_path + " -> " + c.pdc_path + " (" +
                      std::to_string(c.now.pc_size) + " bytes)");
            pushed.push_back({c.pc_path, c.pdc_path, c.now.pc_size});
            if (const auto listed = Listed(c.pdc_dir, c.pdc_path); listed && *listed)
                ledger_.Record(c.pdc_path, WithDevice(c.now, **listed));
        }
        if (!pushed.empty())
            if (auto saved = ledger_.Save(); !saved)
                report_.Fail(saved.Error().code, "the push ledger", saved.Error().why);
        return pushed;
    }

private:
    // A PC file that may go: there, a regular file, an 8.3 name. A wildcard's match that is not
    // an 8.3 name is passed over with a warning; a file named so is a failure.
    std::optional<Candidate> Check(const PushRule& rule, const fs::path& file, bool matched) {
        const std::string name = file.filename().string();
        const auto side = PcSide(file);
        if (!side) {
            report_.Fail(PDCLINK_PC_IO_FAIL, file.string(), "no such file");
            return std::nullopt;
        }
        if (!pdclink_valid_name(name.c_str())) {
            if (matched)
                log_.Warning(file.string() + " is not an 8.3 name: not pushed");
            else
                report_.Fail(PDCLINK_INVALID_PATH, file.string(), "not an 8.3 name");
            return std::nullopt;
        }
        if (file.string().find_first_of("\t\n") != std::string::npos) {
            report_.Fail(PDCLINK_BAD_ARGUMENT, file.string(), "a tab or a line break in its path");
            return std::nullopt;
        }
        return Candidate{file.string(), rule.pdc_dir, JoinPdc(rule.pdc_dir, Upper(name)), *side};
    }

    // Two PC files for one device file is the profile's fault: the first goes.
    bool Untaken(const Candidate& c, std::map<std::string, std::string>& taken) {
        const auto [at, fresh] = taken.emplace(c.pdc_path, c.pc_path);
        if (!fresh && at->second != c.pc_path)
            report_.Fail(PDCLINK_BAD_ARGUMENT, c.pc_path,
                         "pushed to " + c.pdc_path + " as " + at->second +
                             " is: the profile's rules clash; not pushed");
        return fresh;
    }

    static PushedFile WithDevice(PushedFile side, const pdclink_entry& entry) {
        side.device_size = entry.size;
        side.device_modified = IsoText(entry.modified);
        return side;
    }

    // The device's entry for a file of a directory (listed once): nothing inside when it has
    // none, nothing at all when the directory cannot be listed (the failure told once).
    std::optional<std::optional<pdclink_entry>> Listed(const std::string& dir,
                                                       const std::string& path) {
        auto found = listings_.find(dir);
        if (found == listings_.end()) {
            std::vector<pdclink_entry> entries;
            const int status = ListDir(device_.link, dir, entries);
            if (status != PDCLINK_OK) {
                if (unlistable_.insert(dir).second) report_.FailCall(device_.link, status, dir);
                return std::nullopt;
            }
            found = listings_.emplace(dir, std::move(entries)).first;
        }
        const std::string name = SplitPdc(path).name;
        for (const auto& e : found->second)
            if (!e.is_directory && name == e.name) return std::optional(e);
        return std::optional<pdclink_entry>();
    }

    Device& device_;
    PushLedger& ledger_;
    DockLog& log_;
    Report& report_;
    std::map<std::string, std::vector<pdclink_entry>> listings_;
    std::set<std::string> unlistable_;
};

}  // namespace

std::vector<Pushed> Push(Device& device, const std::vector<PushRule>& rules, PushLedger& ledger,
                         DockLog& log, Report& report) {
    return Pusher(device, ledger, log, report).Run(rules);
}

}  // namespace cli::dock
