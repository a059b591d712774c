/*
 * Turns port names into numbers and numbers into device paths. The environment is asked at every
 * call and wins over the built-in path, and ComPortNumber yields only numbers for which
 * ComPortPath has a path.
 */
#include "linkrt/port_map.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace linkrt {
namespace {

// A variable set to nothing counts as unset, so the built-in choice applies.
std::optional<std::string> Setting(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value && *value) return std::string(value);
    return std::nullopt;
}

// Whether text starts with prefix, letters compared without regard to case.
bool StartsWithAnyCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::optional<std::string> ComPortPath(int port) {
    if (port < 1 || port > kLastComPort) return std::nullopt;
    if (auto set = Setting("LINK_RT_COM" + std::to_string(port))) return set;
#ifdef _WIN32
    // The device namespace's form: the only one Windows opens for COM10 and above.
    return "\\\\.\\COM" + std::to_string(port);
#else
    // COM ports count from 1 and ttyS devices from 0, so COM1 is /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port - 1);
#endif
}

std::optional<int> ComPortNumber(std::string_view name) {
#ifdef _WIN32
    if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
#endif
    if (!StartsWithAnyCase(name, "COM")) return std::nullopt;
    const std::string_view digits = name.substr(3);
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // Digits must reach the end of the name: "COM5" gives 5, while "COM5x" stops early and is
    // refused, as is a number too large for an int.
    if (error != std::errc() || end != digits.data() + digits.size() || port < 1 ||
        port > kLastComPort)
        return std::nullopt;
    return port;
}

std::optional<std::string> UsbPortPath() {
    if (auto set = Setting("LINK_RT_USB")) return set;
    return FirstUsbSerialPort();
}

}  // namespace linkrt
