// What the dock pushed to one device, remembered on the PC: a PUT does not give the device's
// file the PC file's time (the device stamps it with its own clock), so size and time cannot say
// by themselves whether the device holds the PC file. The ledger keeps, per device file, the PC
// file it came from (path, size, modification time) and what the device listed for it after
// the push (size, time). While all of that still holds, the device has that file; a PC file
// changed since, or a device file changed or gone, goes again. A file the ledger does not know
// goes once even when the sizes agree, the one content check that costs no line time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "failure/failure.h"

namespace cli::dock {

struct PushedFile {
    std::string pc_path;
    std::uint64_t pc_size = 0;
    std::int64_t pc_modified_ns = 0;
    std::uint64_t device_size = 0;
    std::string device_modified;  // ISO text, as the device listed it

    bool operator==(const PushedFile&) const = default;
};

class PushLedger {
public:
    // The ledger in file; none there is an empty one. A line that does not read is forgotten
    // (its file goes again), never trusted.
    static PushLedger Load(const std::filesystem::path& file);

    // Whether the device file (a PDC path) holds what the ledger says was pushed as now.
    bool Holds(const std::string& pdc_path, const PushedFile& now) const;
    void Record(const std::string& pdc_path, PushedFile pushed);

    // Writes it whole under a temporary name, flushed, and renamed over the file.
    caddis::Result<> Save() const;

private:
    std::filesystem::path file_;
    std::map<std::string, PushedFile> files_;  // by PDC path
};

}  // namespace cli::dock
