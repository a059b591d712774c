// What the commands ask of a PDC directory: its entries, the entries a path argument names
// (a wildcard on the last name, or one name), and every file below a directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pdclink.h"
#include "report.h"

namespace cli {

// One entry the command line named, with its full PDC path.
struct PdcItem {
    std::string path;
    pdclink_entry entry;
};

// The directory's entries in the device's order; a status code.
int ListDir(pdclink* link, const std::string& dir, std::vector<pdclink_entry>& entries);

// The entries an argument names: a drive root or a directory's listing entry, or every entry
// its wildcard matches. Failures go to the report (nothing found is PDCLINK_NOT_FOUND); false
// then.
bool Resolve(pdclink* link, const std::string& arg, std::vector<PdcItem>& items, Report& report);

// A file under a directory and where it belongs below a PC folder.
struct TreeFile {
    std::string pdc_path;
    std::filesystem::path relative;
    pdclink_entry entry;
};

// Every file below dir (its subdirectories too), and every subdirectory's relative path.
// Failures go to the report; false then.
bool Walk(pdclink* link, const std::string& dir, const std::filesystem::path& relative,
          std::vector<TreeFile>& files, std::vector<std::filesystem::path>& dirs, Report& report);

// The entry as a --json record: name, size, is_directory, modified.
json::Value EntryRecord(const pdclink_entry& entry);

}  // namespace cli
