// firmware, date, serial and version: the device itself.
#include "cli/commands/commands.h"
#include "cli/local_time.h"

namespace cli {

void RunFirmware(const Args&, Device& device, Report& report) {
    const int status = pdclink_firmware(device.link);
    if (status != PDCLINK_OK) return report.FailCall(device.link, status, "firmware");
    // The device answers the handshake anew with its new version after the next open.
    report.Result().Set("upgraded", true);
    report.Line("firmware upgraded from the image staged on C:");
}

// An empty set_clock means only show the clock; any text in it means set the clock first and then
// show it.
void RunDate(const Args& args, Device& device, Report& report) {
    if (!args.set_clock.empty()) {
        // With no parsed time in args.clock, the PC's local time is read here, just before it is
        // sent, so that it is not stale by the time spent opening the device.
        const pdclink_time when = args.clock ? *args.clock : LocalNow();
        const int status = pdclink_set_clock(device.link, &when);
        if (status != PDCLINK_OK) return report.FailCall(device.link, status, "date --set");
    }
    // After a set the clock is read back as well, so the output is what the device reports, not
    // the time that was sent.
    pdclink_device_info info{};
    const int status = pdclink_info(device.link, &info);
    if (status != PDCLINK_OK) return report.FailCall(device.link, status, "date");
    report.Result().Set("clock", IsoText(info.clock));
    report.Line(IsoText(info.clock));
}

void RunSerial(const Args&, Device& device, Report& report) {
    char serial[64] = {};
    const int status = pdclink_serial_number(device.link, serial, sizeof serial);
    if (status != PDCLINK_OK) return report.FailCall(device.link, status, "serial");
    report.Result().Set("serial_number", serial);
    report.Line(serial);
}

// Makes no call on the link: the device's part comes from the fields Device already holds.
void RunVersion(const Args&, Device& device, Report& report) {
    report.Result()
        .Set("library", pdclink_version())
        .Set("model", device.model)
        .Set("firmware_version", device.firmware_version)
        .Set("serial_number", device.serial_number);
    report.Line(device.model + " firmware " + device.firmware_version + ", serial " +
                device.serial_number);
}

}  // namespace cli
