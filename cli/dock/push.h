// The dock's push: the PC files each push rule names (a file, or a wildcard on the last name)
// into a PDC directory, each only when the device does not hold it already: when the device
// lacks it, lists another size, or the PC file or the device's file changed since the dock last
// pushed it (push_ledger.h). Names are never changed: a PC name that is not an 8.3 name stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/device.h"
#include "cli/dock/dock_log.h"
#include "cli/dock/profile.h"
#include "cli/dock/push_ledger.h"
#include "cli/report.h"

namespace cli::dock {

struct Pushed {
    std::string from;  // PC path
    std::string to;    // PDC path
    std::uint64_t bytes;
};

std::vector<Pushed> Push(Device& device, const std::vector<PushRule>& rules, PushLedger& ledger,
                         DockLog& log, Report& report);

}  // namespace cli::dock
