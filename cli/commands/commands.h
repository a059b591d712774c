// The commands, each run on one open link. They put their lines, result and failures in the
// report; what is printed, and the exit code, is decided from the reports at the end.
#pragma once

#include "cli/args.h"
#include "cli/device.h"
#include "cli/report.h"

namespace cli {

using CommandFn = void (*)(const Args&, Device&, Report&);

void RunInfo(const Args& args, Device& device, Report& report);
void RunLs(const Args& args, Device& device, Report& report);
void RunGet(const Args& args, Device& device, Report& report);
void RunPut(const Args& args, Device& device, Report& report);
void RunRm(const Args& args, Device& device, Report& report);
void RunExists(const Args& args, Device& device, Report& report);
void RunFormat(const Args& args, Device& device, Report& report);
// format's confirmation (a command table's prepare): -1 to go on, else the exit code.
int ConfirmFormat(Args& args);
void RunDefrag(const Args& args, Device& device, Report& report);
void RunFirmware(const Args& args, Device& device, Report& report);
void RunDate(const Args& args, Device& device, Report& report);
void RunSerial(const Args& args, Device& device, Report& report);
void RunVersion(const Args& args, Device& device, Report& report);
void RunSync(const Args& args, Device& device, Report& report);
// On no device: device is an empty one, which it does not use.
void RunPorts(const Args& args, Device& device, Report& report);
void RunDock(const Args& args, Device& device, Report& report);

}  // namespace cli
