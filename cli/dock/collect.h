// The dock's first step: each collect rule's PDC files brought into the device's PC folder,
// keeping the folders below the rule's directory, and only those the PC does not already hold
// (the same size and modification time as the device lists: a previous dock's copy counts).
// Each copy is verified; what is safely on the PC is what the dock may delete on the device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/device.h"
#include "cli/dock/dock_log.h"
#include "cli/dock/profile.h"
#include "cli/report.h"

namespace cli::dock {

struct CollectedFile {
    std::string from;  // PDC path
    std::filesystem::path to;
    std::uint64_t bytes;
};

struct Collection {
    std::vector<CollectedFile> copied;  // copied and verified in this run
    // The PDC files safely on the PC, in the order found: copied and verified in this run, or
    // found there already. Nothing else may be deleted on the device.
    std::vector<std::string> safe;
};

// Verified: the PC file is a regular file of the size the device listed (the library has
// checked the data against the stream's CRC-32, and a continued file against the device's
// digest; it flushed the file and its folder when it renamed it into place), and it takes the
// device's modification time. A file whose size changed while it was copied stays on the
// device, and the next dock copies it again.
Collection Collect(Device& device, const std::vector<CollectRule>& rules,
                   const std::filesystem::path& folder, DockLog& log, Report& report);

}  // namespace cli::dock
