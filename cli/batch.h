// Multi-file transfers through one batch call of the library, and the PC folder they go to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/device.h"
#include "cli/report.h"

namespace cli {

struct FileCopy {
    std::string from;
    std::string to;
};

// Copies the PDC files to the PC paths in one pdclink_get_files call; a failure goes to the
// report under the file it stopped at. Returns how many were copied (the first ones).
std::size_t GetFiles(Device& device, const std::vector<FileCopy>& files, Report& report);

// Copies PC files into a PDC directory (to) in one pdclink_put_files call; as GetFiles.
std::size_t PutFiles(Device& device, const std::vector<FileCopy>& files, Report& report);

// As GetFiles and PutFiles, but going on past a file that fails, in a batch of the files after
// it, until the link is lost (the line, the port, Ctrl+C). The indexes of the files copied.
std::vector<std::size_t> GetEach(Device& device, const std::vector<FileCopy>& files,
                                 Report& report);
std::vector<std::size_t> PutEach(Device& device, const std::vector<FileCopy>& files,
                                 Report& report);

// The device's serial number as a folder name: no separators, nothing hidden, never empty
// ("device-<port>" when it gave none).
std::string SerialFolderName(const Device& device);

// The PC folder a device's files go to: pc_dir itself, or pc_dir/<serial number> when the
// command runs on several devices (made if missing), with the folders below it the files go
// into (subfolders, relative to it) made. pc_dir must exist unless make_it; a failure goes to
// the report and gives nothing.
std::optional<std::filesystem::path> DeviceFolder(
    const std::string& pc_dir, const Device& device, bool make_it, Report& report,
    const std::vector<std::filesystem::path>& subfolders);

// The copies as --json records: from, to.
json::Value CopyRecords(const std::vector<FileCopy>& files, std::size_t count);

}  // namespace cli
