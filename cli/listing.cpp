/*
 * Turns path arguments and directory trees on the device into lists of entries for the commands.
 * Match lists one directory and filters it by the last name; Resolve runs Match and then checks
 * the names before they may serve as paths. Walk descends through subdirectories, checking names
 * and limits as it goes. Resolve and Walk gather into lists of their own and hand them over only
 * on full success. Failures are put in the report where they are found, so callers need only pass
 * the false on.
 */
#include "cli/listing.h"

#include "cli/glob.h"
#include "cli/local_time.h"
#include "cli/pdc_names.h"

namespace cli {

// On failure entries keeps what it held before; on success its old content is replaced, not added
// to.
int ListDir(pdclink* link, const std::string& dir, std::vector<pdclink_entry>& entries) {
    pdclink_entry* list = nullptr;
    size_t count = 0;
    const int status = pdclink_list(link, dir.c_str(), &list, &count);
    if (status == PDCLINK_OK) entries.assign(list, list + count);
    pdclink_free_list(list);
    return status;
}

namespace {

// A name the device gave that will become a path: an 8.3 name, else the device's fault.
bool CheckDeviceName(const std::string& dir, const pdclink_entry& e, Report& report) {
    if (pdclink_valid_name(e.name)) return true;
    report.Fail(PDCLINK_PROTOCOL_FAIL, JoinPdc(dir, e.name),
                "the device lists a name that is not an 8.3 name (a device fault)");
    return false;
}

// What one walk has found so far, and how far it has gone.
struct WalkState {
    pdclink* link;
    Report& report;
    std::vector<TreeFile> files;
    std::vector<std::filesystem::path> dirs;
    // Files and folders counted over the whole tree, not per directory.
    std::size_t entries = 0;
};

bool WalkBelow(WalkState& walk, const std::string& dir, const std::filesystem::path& relative,
               int depth) {
    // The starting directory is depth 0, so a folder at depth 32 is still listed and one at 33 is
    // refused. This also bounds the recursion if the device's listings never end.
    if (depth > kMaxWalkDepth) {
        walk.report.Fail(PDCLINK_PROTOCOL_FAIL, dir,
                         "the device lists folders more than " + std::to_string(kMaxWalkDepth) +
                             " deep (a device fault)");
        return false;
    }
    std::vector<pdclink_entry> entries;
    const int status = ListDir(walk.link, dir, entries);
    // At depth 0 the path came from the caller, not from a listing, so there the same status is
    // reported below as an ordinary failed call.
    if (status == PDCLINK_INVALID_PATH && depth > 0) {
        // Every name on the way was an 8.3 name: the path is longer than any a PDC names.
        walk.report.Fail(PDCLINK_PROTOCOL_FAIL, dir,
                         "the device lists a folder whose path is longer than a PDC path can be "
                         "(a device fault)");
        return false;
    }
    if (status != PDCLINK_OK) {
        walk.report.FailCall(walk.link, status, dir);
        return false;
    }
    // Added up before the test, so a tree of exactly 65536 entries passes and one more fails.
    walk.entries += entries.size();
    if (walk.entries > kMaxWalkEntries) {
        walk.report.Fail(PDCLINK_PROTOCOL_FAIL, dir,
                         "the device lists more than " + std::to_string(kMaxWalkEntries) +
                             " entries in one tree (a device fault)");
        return false;
    }
    // The whole listing is checked before any of it is used, so a bad last name stops the walk
    // before it enters the first subfolder.
    for (const auto& e : entries)
        if (!CheckDeviceName(dir, e, walk.report)) return false;
    for (const auto& e : entries) {
        const std::string path = JoinPdc(dir, e.name);
        if (e.is_directory) {
            // A folder goes in before its own subfolders, so dirs can be created on the PC in list
            // order.
            walk.dirs.push_back(relative / e.name);
            if (!WalkBelow(walk, path, relative / e.name, depth + 1)) return false;
        } else {
            walk.files.push_back({path, relative / e.name, e});
        }
    }
    return true;
}

}  // namespace

bool Match(pdclink* link, const std::string& arg, std::vector<PdcItem>& items, Report& report) {
    const PdcSplit split = SplitPdc(arg);
    if (split.name.empty()) {
        // A drive root: a directory with no entry of its own. Ask for it so that a bad drive
        // is told here.
        const int status = pdclink_dir_exists(link, split.dir.c_str());
        if (status != PDCLINK_OK) {
            report.FailCall(link, status, arg);
            return false;
        }
        // Stands in for the listing entry a root lacks: all zero but for the directory flag, so
        // its name is empty.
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
    // items may already hold matches from earlier arguments, so an unchanged size, not an empty
    // list, shows that this one found nothing.
    const std::size_t before = items.size();
    for (const auto& e : entries) {
        // A name without a wildcard matches itself alone, without regard to case.
        if (MatchesWildcard(split.name, e.name)) items.push_back({JoinPdc(split.dir, e.name), e});
    }
    if (items.size() == before) {
        report.Fail(
            PDCLINK_NOT_FOUND, arg,
            wildcard ? "nothing in " + split.dir + " matches" : "no such file or directory");
        return false;
    }
    return true;
}

bool Resolve(pdclink* link, const std::string& arg, std::vector<PdcItem>& items, Report& report) {
    // Collected apart, so that one bad name among many matches leaves items untouched.
    std::vector<PdcItem> matched;
    if (!Match(link, arg, matched, report)) return false;
    const PdcSplit split = SplitPdc(arg);
    if (!split.name.empty())  // a drive root is no name of the device's
        for (const auto& item : matched)
            if (!CheckDeviceName(split.dir, item.entry, report)) return false;
    items.insert(items.end(), matched.begin(), matched.end());
    return true;
}

bool Walk(pdclink* link, const std::string& dir, const std::filesystem::path& relative,
          std::vector<TreeFile>& files, std::vector<std::filesystem::path>& dirs, Report& report) {
    // Starts with empty lists; when the walk fails midway, what it had found is dropped with them.
    WalkState walk{link, report, {}, {}};
    if (!WalkBelow(walk, dir, relative, 0)) return false;
    files.insert(files.end(), walk.files.begin(), walk.files.end());
    dirs.insert(dirs.end(), walk.dirs.begin(), walk.dirs.end());
    return true;
}

json::Value EntryRecord(const pdclink_entry& entry) {
    // The chain of Set calls works on a temporary, which is copied into the result before the
    // statement ends. Comparing the flag with 0 makes it a bool, written as true or false rather
    // than as a number.
    return json::Value::Object()
        .Set("name", entry.name)
        .Set("size", std::uint64_t{entry.size})
        .Set("is_directory", entry.is_directory != 0)
        .Set("modified", IsoText(entry.modified));
}

}  // namespace cli
