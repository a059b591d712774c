// info: who the device is, its clock and its drives.
#include <cstdio>

#include "cli/commands/commands.h"
#include "cli/local_time.h"

namespace cli {
namespace {

// Dividing by a double keeps the fraction: 1572864 bytes give "1.5 MiB". Even the largest 64-bit
// count makes 20 characters, so the buffer does not cut it short.
std::string Size(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024));
    return text;
}

}  // namespace

void RunInfo(const Args&, Device& device, Report& report) {
    pdclink_device_info info{};
    const int status = pdclink_info(device.link, &info);
    if (status != PDCLINK_OK) return report.FailCall(device.link, status, "info");

    auto& result = report.Result();
    // The result takes the bare values, while the lines below pad their labels to one width so
    // that the values line up.
    result.Set("model", info.model)
        .Set("serial_number", info.serial_number)
        .Set("firmware_version", info.firmware_version)
        .Set("clock", IsoText(info.clock));
    report.Line("model     " + std::string(info.model));
    report.Line("serial    " + std::string(info.serial_number));
    report.Line("firmware  " + std::string(info.firmware_version));
    report.Line("clock     " + IsoText(info.clock));

    struct DriveFacts {
        const char* letter;
        int formatted;
        std::uint64_t free, total;
    };
    auto drives = json::Value::Array();
    // Both drives take the same path, and C comes first in the result and in the lines. An
    // unformatted drive still has its free and total in the result; only its line replaces them
    // with a word.
    for (const DriveFacts& d : {DriveFacts{"C", info.formatted_c, info.free_c, info.total_c},
                                DriveFacts{"D", info.formatted_d, info.free_d, info.total_d}}) {
        drives.Push(json::Value::Object()
                        .Set("drive", d.letter)
                        .Set("formatted", d.formatted != 0)
                        .Set("free", d.free)
                        .Set("total", d.total));
        report.Line("drive " + std::string(d.letter) + ":  " +
                    (d.formatted ? Size(d.free) + " free of " + Size(d.total) : "unformatted"));
    }
    result.Set("drives", std::move(drives));

    if (device.is_cradle) {
        result.Set("cradle", json::Value::Object()
                                 .Set("name", device.cradle_name)
                                 .Set("version", device.cradle_version));
        // The cradle's version counts tenths: 12 is shown as "1.2". The result keeps the plain
        // number.
        report.Line("cradle    " + device.cradle_name + " " +
                    std::to_string(device.cradle_version / 10) + "." +
                    std::to_string(device.cradle_version % 10));
    } else {
        // The key is set without a cradle as well, so a reader of the JSON finds it for every
        // device.
        result.Set("cradle", json::Value());
    }
}

}  // namespace cli
