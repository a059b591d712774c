// The cradle's port on POSIX: the first serial port on USB that libserialport finds; without
// libserialport, none (LINK_RT_USB then names it).
#include "linkrt/port_map.h"

#if CADDIS_HAVE_LIBSERIALPORT
#  include <libserialport.h>
#endif

namespace linkrt {

std::optional<std::string> FirstUsbSerialPort() {
#if CADDIS_HAVE_LIBSERIALPORT
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return std::nullopt;
    std::optional<std::string> found;
    for (sp_port** p = ports; *p && !found; ++p)
        if (sp_get_port_transport(*p) == SP_TRANSPORT_USB) found = sp_get_port_name(*p);
    sp_free_port_list(ports);
    return found;
#else
    return std::nullopt;
#endif
}

}  // namespace linkrt
