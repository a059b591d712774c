// format and defrag: one drive of the device. The confirmation for format is asked once,
// before any device is touched (main).
#include "cli/commands/commands.h"

namespace cli {
namespace {

void DriveCall(int (*call)(pdclink*, char), const char* done, const Args& args, Device& device,
               Report& report) {
    const std::string drive = std::string(1, args.drive) + ":";
    const int status = call(device.link, args.drive);
    if (status != PDCLINK_OK) return report.FailCall(device.link, status, drive);
    report.Result().Set("drive", std::string(1, args.drive)).Set("done", done);
    report.Line("drive " + drive + " " + done);
}

}  // namespace

void RunFormat(const Args& args, Device& device, Report& report) {
    DriveCall(&pdclink_format, "formatted", args, device, report);
}

void RunDefrag(const Args& args, Device& device, Report& report) {
    DriveCall(&pdclink_defrag, "defragmented", args, device, report);
}

}  // namespace cli
