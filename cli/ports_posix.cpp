// The serial ports of a Linux system. libserialport lists them and reads their transport and USB
// facts from sysfs; what it does not give is one readlink each: the /dev/serial/by-id link that
// udev made for a port, and the name of its device's driver. Pseudo-terminals are no device of
// sysfs's: they are known by their device number. Nothing here opens a port given by path.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "cli/ports.h"
#include "link_rt/pdclink.h"

#if CADDIS_HAVE_LIBSERIALPORT
#  include <libserialport.h>
#endif

namespace cli {
namespace {

namespace fs = std::filesystem;
using caddis::Failure;

// Unix 98 pseudo-terminals' slave devices have the majors 136 to 143 (the kernel's
// Documentation/admin-guide/devices.txt).
bool IsPseudoTerminal(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

std::string LinkTarget(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.string();
}

#if CADDIS_HAVE_LIBSERIALPORT
// The kernel's driver of a tty's device (cdc_acm, ftdi_sio, serial): where its driver link leads.
std::string Driver(const std::string& kernel_name) {
    const std::string target = LinkTarget("/sys/class/tty/" + kernel_name + "/device/driver");
    return target.empty() ? std::string() : fs::path(target).filename().string();
}

// udev's /dev/serial/by-id links, by the device each leads to (the first name when several do).
std::map<std::string, std::string> ByIdLinks() {
    std::map<std::string, std::string> links;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error)) {
        std::error_code unresolved;
        const fs::path device = fs::canonical(entry.path(), unresolved);
        if (unresolved) continue;
        auto& name = links[device.string()];
        if (name.empty() || entry.path().string() < name) name = entry.path().string();
    }
    return links;
}

std::string ByIdOf(const std::string& path) {
    std::error_code error;
    const fs::path device = fs::canonical(path, error);
    if (error) return {};
    const auto links = ByIdLinks();
    const auto found = links.find(device.string());
    return found == links.end() ? std::string() : found->second;
}

std::string Text(const char* text) { return text ? text : ""; }

// What libserialport knows of a port, named path in the facts.
PortFacts FactsOf(const sp_port* port, const std::string& path) {
    PortFacts facts;
    facts.path = path;
    const std::string device = sp_get_port_name(port);
    facts.driver = Driver(fs::path(device).filename().string());
    facts.by_id = ByIdOf(device);
    switch (sp_get_port_transport(port)) {
        case SP_TRANSPORT_USB: facts.transport = Transport::kUsb; break;
        case SP_TRANSPORT_BLUETOOTH: facts.transport = Transport::kBluetooth; break;
        default: facts.transport = Transport::kNative; break;
    }
    if (facts.transport != Transport::kUsb) return facts;
    int vendor = 0, product = 0;
    if (sp_get_port_usb_vid_pid(port, &vendor, &product) == SP_OK)
        facts.usb = UsbIds{static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product)};
    facts.usb_serial = Text(sp_get_port_usb_serial(port));
    facts.usb_manufacturer = Text(sp_get_port_usb_manufacturer(port));
    facts.usb_product = Text(sp_get_port_usb_product(port));
    return facts;
}
#else
constexpr const char* kWithoutLibserialport =
    "caddis-cli was built without libserialport, which reads what a port is";
#endif

}  // namespace

caddis::Result<std::vector<PortFacts>> ListPorts() {
#if CADDIS_HAVE_LIBSERIALPORT
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK)
        return Failure{PDCLINK_PORT_FAIL, "the system's serial ports could not be listed"};
    std::vector<PortFacts> ports;
    for (sp_port** port = list; *port; ++port)
        ports.push_back(FactsOf(*port, sp_get_port_name(*port)));
    sp_free_port_list(list);
    std::sort(ports.begin(), ports.end(),
              [](const PortFacts& a, const PortFacts& b) { return a.path < b.path; });
    return ports;
#else
    return Failure{PDCLINK_PORT_FAIL, kWithoutLibserialport};
#endif
}

caddis::Result<PortFacts> DescribePort(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return Failure{PDCLINK_BAD_ARGUMENT,
                       errno == ENOENT ? "no such file" : std::strerror(errno)};
    if (!S_ISCHR(status.st_mode)) return Failure{PDCLINK_BAD_ARGUMENT, "not a terminal"};
    if (IsPseudoTerminal(status.st_rdev)) {
        PortFacts facts;
        facts.path = path;
        facts.transport = Transport::kPseudoTerminal;
        return facts;
    }

    // The kernel's name of the device, and whether it is a tty, from its device number.
    const std::string device = LinkTarget("/sys/dev/char/" + std::to_string(major(status.st_rdev)) +
                                          ":" + std::to_string(minor(status.st_rdev)));
    const std::string kernel_name = fs::path(device).filename().string();
#if CADDIS_HAVE_LIBSERIALPORT
    sp_port* port = nullptr;
    if (kernel_name.empty() || sp_get_port_by_name(("/dev/" + kernel_name).c_str(), &port) != SP_OK)
        return Failure{PDCLINK_BAD_ARGUMENT, "not a terminal"};
    PortFacts facts = FactsOf(port, path);
    sp_free_port(port);
    return facts;
#else
    return Failure{PDCLINK_PORT_FAIL, kWithoutLibserialport};
#endif
}

}  // namespace cli
