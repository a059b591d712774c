// What the commands ask of a PDC directory: its entries, the entries a path argument names
// (a wildcard on the last name, or one name), and every file below a directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/report.h"
#include "link_rt/pdclink.h"

namespace cli {

// One entry the command line named, with its full PDC path.
struct PdcItem {
    std::string path;
    pdclink_entry entry;
};

// The directory's entries in the device's order; a status code.
int ListDir(pdclink* link, const std::string& dir, std::vector<pdclink_entry>& entries);

// The entries an argument names, to be shown: a drive root or a directory's listing entry, or
// every entry its wildcard matches. Failures go to the report (nothing found is
// PDCLINK_NOT_FOUND); false then.
bool Match(pdclink* link, const std::string& arg, std::vector<PdcItem>& items, Report& report);

// The same, to be acted on: each name the device gave must be an 8.3 name (pdclink_valid_name),
// since it becomes a path on the PC or the device. One that is not is the device's fault
// (PDCLINK_PROTOCOL_FAIL); false then, and nothing in items.
bool Resolve(pdclink* link, const std::string& arg, std::vector<PdcItem>& items, Report& report);

// A file under a directory and where it belongs below a PC folder.
struct TreeFile {
    std::string pdc_path;
    std::filesystem::path relative;
    pdclink_entry entry;
};

// How far a walk believes a device: folders deeper or entries more than this are a device's
// fault. A PDC path of at most 79 characters holds fewer levels than that, and a PDC's drives
// hold far fewer entries.
inline constexpr int kMaxWalkDepth = 32;
inline constexpr std::size_t kMaxWalkEntries = 65536;

// Every file below dir (its subdirectories too), and every subdirectory's relative path: only
// names that are 8.3 names, so each relative path stays below the folder it is joined to. A
// failure goes to the report and adds nothing to files and dirs; false then. A name that is not
// 8.3, a folder deeper than kMaxWalkDepth below dir, more than kMaxWalkEntries entries, or a
// folder the device lists but whose path no PDC path can name are the device's fault
// (PDCLINK_PROTOCOL_FAIL).
bool Walk(pdclink* link, const std::string& dir, const std::filesystem::path& relative,
          std::vector<TreeFile>& files, std::vector<std::filesystem::path>& dirs, Report& report);

// The entry as a --json record: name, size, is_directory, modified.
json::Value EntryRecord(const pdclink_entry& entry);

}  // namespace cli
