// Which device file a port names: COM n is the setting LINK_RT_COMn if set, else
// /dev/ttyS<n-1> (on Windows \\.\COMn); USB is LINK_RT_USB if set, else the first USB serial
// port found.
#pragma once

#include <optional>
#include <string>

namespace linkrt {

// The path for COM port (1-9), or nothing for another number.
std::optional<std::string> ComPortPath(int port);
// The cradle's path, or nothing when the setting is unset and no USB serial port is found.
std::optional<std::string> UsbPortPath();

// The first serial port on USB this system shows, or nothing (without libserialport on POSIX).
std::optional<std::string> FirstUsbSerialPort();

}  // namespace linkrt
