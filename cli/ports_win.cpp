// The serial ports of a Windows system: the COM names its object manager holds (QueryDosDevice).
// USB ids and strings would need SetupAPI's device tree; the name of the kernel device behind a
// port tells a USB serial port (\Device\USBSER000) from a native one (\Device\Serial0).
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cli/ports.h"
#include "link_rt/pdclink.h"

namespace cli {
namespace {

using caddis::Failure;

// "COM7" and its number; 0 for a name that is no COM port.
int ComNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 6) return 0;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.compare(0, 3, "COM") != 0) return 0;
    if (!std::all_of(upper.begin() + 3, upper.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int n = std::stoi(upper.substr(3));
    return n >= 1 && n <= 255 ? n : 0;
}

// The kernel device a DOS name stands for; "" when there is none.
std::string DeviceOf(const std::string& name) {
    char target[512];
    if (::QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) return "";
    return target;
}

PortFacts FactsOf(int number, const std::string& device) {
    PortFacts facts;
    facts.path = "COM" + std::to_string(number);
    std::string upper = device;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("USB") != std::string::npos) facts.transport = Transport::kUsb;
    if (upper.find("BTH") != std::string::npos) facts.transport = Transport::kBluetooth;
    return facts;
}

}  // namespace

caddis::Result<std::vector<PortFacts>> ListPorts() {
    // Every DOS device name, NUL-separated; the buffer grows until they fit.
    std::vector<char> names(16 * 1024);
    while (::QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size())) == 0) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || names.size() >= (1u << 22))
            return Failure{PDCLINK_PORT_FAIL, "the system's serial ports could not be listed"};
        names.resize(names.size() * 2);
    }
    std::vector<std::pair<int, PortFacts>> ports;
    for (const char* name = names.data(); *name; name += std::char_traits<char>::length(name) + 1)
        if (const int number = ComNumber(name))
            ports.emplace_back(number, FactsOf(number, DeviceOf(name)));
    std::sort(ports.begin(), ports.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PortFacts> listed;
    for (auto& port : ports) listed.push_back(std::move(port.second));
    return listed;
}

caddis::Result<PortFacts> DescribePort(const std::string& path) {
    std::string name = path;
    if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
    const int number = ComNumber(name);
    if (number == 0) return Failure{PDCLINK_BAD_ARGUMENT, "not a COM port name"};
    const std::string device = DeviceOf("COM" + std::to_string(number));
    if (device.empty()) return Failure{PDCLINK_BAD_ARGUMENT, "no such port"};
    return FactsOf(number, device);
}

}  // namespace cli
