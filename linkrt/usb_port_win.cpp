// The cradle's port on Windows: the first present serial port whose device sits on USB (or on
// FTDI's USB bus driver), by its PortName in the device's registry key.
#include "linkrt/port_map.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstring>
#include <cwchar>

namespace linkrt {
namespace {

// The Ports device class (COM and LPT).
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

bool OnUsb(const wchar_t* instance_id) {
    return std::wcsncmp(instance_id, L"USB\\", 4) == 0 ||
           std::wcsncmp(instance_id, L"FTDIBUS\\", 8) == 0;
}

std::optional<std::string> PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return std::nullopt;
    char name[32] = {};
    DWORD size = sizeof name - 1, type = 0;
    const bool read = ::RegQueryValueExA(key, "PortName", nullptr, &type,
                                         reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    // "COM12": anything else (an LPT port, a name cut short) is not a serial port of ours.
    if (!read || type != REG_SZ || std::strncmp(name, "COM", 3) != 0) return std::nullopt;
    return std::string("\\\\.\\") + name;
}

}  // namespace

std::optional<std::string> FirstUsbSerialPort() {
    const HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> found;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; !found && ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        wchar_t id[MAX_DEVICE_ID_LEN];
        if (::SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN, nullptr) &&
            OnUsb(id))
            found = PortNameOf(set, device);
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return found;
}

}  // namespace linkrt
