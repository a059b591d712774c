// `caddis-cli ports`: the serial ports this system has and what is known of each, marking the
// cradles (cli/dock/cradle_ids.h). The facts are gathered from the system (ListPorts,
// DescribePort) apart from how they are shown (PortTable, PortsJson), which is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/json.h"
#include "failure/failure.h"

namespace cli {

enum class Transport { kNative, kUsb, kBluetooth, kPseudoTerminal };

struct UsbIds {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

struct PortFacts {
    std::string path;    // as listed (/dev/ttyACM0), or as given
    std::string by_id;   // the /dev/serial/by-id/ link that leads to it; "" for none
    std::string driver;  // the kernel's driver of its device (cdc_acm, ftdi_sio); "" unknown
    Transport transport = Transport::kNative;
    std::optional<UsbIds> usb;                              // on USB, when its ids could be read
    std::string usb_serial, usb_product, usb_manufacturer;  // the USB strings; "" for none
};

// Every serial port the system has (as libserialport finds them), by path. A Failure when the
// system cannot be asked.
caddis::Result<std::vector<PortFacts>> ListPorts();

// What is known of the terminal at path (a symlink is followed; the device itself is not
// opened). A Failure when path is missing or no terminal.
caddis::Result<PortFacts> DescribePort(const std::string& path);

// Whether the port is a listed cradle: by its USB ids.
bool IsCradle(const PortFacts& port);

// "native", "usb", "bluetooth", "pseudo-terminal".
const char* TransportName(Transport transport);

// The ports as an aligned table for a person: a heading line, then one line per port, "-" for
// what is unknown. What a device gave (its USB strings) is made printable before it is aligned.
std::vector<std::string> PortTable(const std::vector<PortFacts>& ports);

// The ports as a JSON array of objects, null for what is unknown.
json::Value PortsJson(const std::vector<PortFacts>& ports);

}  // namespace cli
