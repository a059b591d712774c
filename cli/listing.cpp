#include "listing.h"

#include <cstring>

#include "glob.h"
#include "local_time.h"
#include "pdc_names.h"

namespace cli {

int ListDir(pdclink* link, const std::string& dir, std::vector<pdclink_entry>& entries) {
    pdclink_entry* list = nullptr;
    size_t count = 0;
    const int status = pdclink_list(link, dir.c_str(), &list, &count);
    if (status == PDCLINK_OK) entries.assign(list, list + count);
    pdclink_free_list(list);
    return status;
}

bool Resolve(pdclink* link, const std::string& arg, std::vector<PdcItem>& items, Report& report) {
    const PdcSplit split = SplitPdc(arg);
    if (split.name.empty()) {
        // A drive root: a directory with no entry of its own. Ask for it so that a bad drive
        // is told here.
        const int status = pdclink_dir_exists(link, split.dir.c_str());
        if (status != PDCLINK_OK) {
            report.FailCall(link, status, arg);
            return false;
        }
        pdclink_entry root{};
        root.is_directory = 1;
        items.push_back({split.dir, root});
        return true;
    }
    std::vector<pdclink_entry> entries;
    const int status = ListDir(link, split.dir, entries);
    if (status != PDCLINK_OK) {
        report.FailCall(link, status, arg);
        return false;
    }
    const bool wildcard = HasWildcard(split.name);
    const std::size_t before = items.size();
    for (const auto& e : entries) {
        const bool match = wildcard ? MatchesWildcard(split.name.c_str(), e.name)
                                    : ::strcasecmp(split.name.c_str(), e.name) == 0;
        if (match) items.push_back({JoinPdc(split.dir, e.name), e});
    }
    if (items.size() == before) {
        report.Fail(
            PDCLINK_NOT_FOUND, arg,
            wildcard ? "nothing in " + split.dir + " matches" : "no such file or directory");
        return false;
    }
    return true;
}

bool Walk(pdclink* link, const std::string& dir, const std::filesystem::path& relative,
          std::vector<TreeFile>& files, std::vector<std::filesystem::path>& dirs, Report& report) {
    std::vector<pdclink_entry> entries;
    const int status = ListDir(link, dir, entries);
    if (status != PDCLINK_OK) {
        report.FailCall(link, status, dir);
        return false;
    }
    for (const auto& e : entries) {
        const std::string path = JoinPdc(dir, e.name);
        if (e.is_directory) {
            dirs.push_back(relative / e.name);
            if (!Walk(link, path, relative / e.name, files, dirs, report)) return false;
        } else {
            files.push_back({path, relative / e.name, e});
        }
    }
    return true;
}

json::Value EntryRecord(const pdclink_entry& entry) {
    return json::Value::Object()
        .Set("name", entry.name)
        .Set("size", std::uint64_t{entry.size})
        .Set("is_directory", entry.is_directory != 0)
        .Set("modified", IsoText(entry.modified));
}

}  // namespace cli
