#include "port_map.h"

#include <cstdlib>

#if CADDIS_HAVE_LIBSERIALPORT
#  include <libserialport.h>
#endif

namespace linkrt {
namespace {

std::optional<std::string> Setting(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value && *value) return std::string(value);
    return std::nullopt;
}

}  // namespace

#ifndef _WIN32  // usb_port_win.cpp
std::optional<std::string> FirstUsbSerialPort() {
#  if CADDIS_HAVE_LIBSERIALPORT
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return std::nullopt;
    std::optional<std::string> found;
    for (sp_port** p = ports; *p && !found; ++p)
        if (sp_get_port_transport(*p) == SP_TRANSPORT_USB) found = sp_get_port_name(*p);
    sp_free_port_list(ports);
    return found;
#  else
    return std::nullopt;
#  endif
}
#endif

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
