// The transport over a serial port (a real port, the cradle's USB serial port or a
// pseudo-terminal), through standalone Asio.
#pragma once

#include "failure/failure.h"
#include "linkrt/transport.h"
#include "linkrt/waker.h"

#include <memory>
#include <string>

namespace linkrt {

struct SerialSettings {
    unsigned baud = 115200;
    int parity = 0;     // 0 none, 1 odd, 2 even
    int stop_bits = 1;  // 1 or 2
};

// The open port in raw 8-bit mode; LINK_RT_PORT_FAIL when it cannot be opened or set up. Its
// waits end early with kWoken when wake (a Waker's handle, or Waker::kNone) is signalled.
caddis::Result<std::unique_ptr<Transport>> OpenSerialPort(const std::string& path,
                                                          const SerialSettings& settings,
                                                          Waker::Native wake = Waker::kNone);

}  // namespace linkrt
