#include "linkrt/port_map.h"

#include <cstdlib>

namespace linkrt {
namespace {

std::optional<std::string> Setting(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value && *value) return std::string(value);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ComPortPath(int port) {
    if (port < 1 || port > 9) return std::nullopt;
    if (auto set = Setting("LINK_RT_COM" + std::to_string(port))) return set;
#ifdef _WIN32
    return "\\\\.\\COM" + std::to_string(port);
#else
    return "/dev/ttyS" + std::to_string(port - 1);
#endif
}

std::optional<std::string> UsbPortPath() {
    if (auto set = Setting("LINK_RT_USB")) return set;
    return FirstUsbSerialPort();
}

}  // namespace linkrt
