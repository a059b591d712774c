// Which device file a port names: COM n is the setting LINK_RT_COMn if set, else
// /dev/ttyS<n-1> (on Windows \\.\COMn); USB is LINK_RT_USB if set, else the first USB serial
// port found.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linkrt {

// The highest COM number a port name may carry: Windows numbers its ports up to 255; elsewhere
// COM n stands for /dev/ttyS<n-1> only as far as link_rt.h's COM 1-9.
#ifdef _WIN32
inline constexpr int kLastComPort = 255;
#else
inline constexpr int kLastComPort = 9;
#endif

// The path for COM port (1 to kLastComPort), or nothing for another number.
std::optional<std::string> ComPortPath(int port);
// The COM number a port name gives: "COMn" in any case, and on Windows "\\.\COMn" too, with n
// from 1 to kLastComPort written without leading zeros; nothing for any other name.
std::optional<int> ComPortNumber(std::string_view name);
// The cradle's path, or nothing when the setting is unset and no USB serial port is found.
std::optional<std::string> UsbPortPath();

// The first serial port on USB this system shows, or nothing (without libserialport on POSIX).
std::optional<std::string> FirstUsbSerialPort();

}  // namespace linkrt
