// What caddis-cli does differently on Windows, said once: which ports it takes (COM1 to COM99
// and \\.\COMn there; COM1 to COM9 and device paths elsewhere, as the library maps them) and
// whether it expands the wildcards of its PC operands itself (a Windows shell leaves them to
// the program).
#pragma once

namespace cli::platform {

#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr int kLastComPort = 99;
inline constexpr const char* kPortHelp =
    "COM1 to COM99 (or \\\\.\\COMn) or usb; give it several times to run the command on each "
    "device at once";
#else
inline constexpr bool kWindows = false;
inline constexpr int kLastComPort = 9;
inline constexpr const char* kPortHelp =
    "COM1 to COM9, usb, or a device path such as /dev/ttyUSB0; give it several times to run the "
    "command on each device at once";
#endif
inline constexpr bool kExpandsPcWildcards = kWindows;

}  // namespace cli::platform
