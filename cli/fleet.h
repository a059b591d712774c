// Runs one command on every port given, each on its own thread with its own link, opened and
// closed here. Ctrl+C cancels them all (interrupt.h).
#pragma once

#include <vector>

#include "cli/args.h"
#include "cli/commands/commands.h"
#include "cli/output.h"

namespace cli {

std::vector<DeviceRun> RunOnDevices(const Args& args, CommandFn command);

}  // namespace cli
