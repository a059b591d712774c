// The dock profile: what `caddis-cli dock` does when a PDC sits in its cradle. A small TOML file,
// read by toml++, searched in $XDG_CONFIG_HOME/caddis/dock.toml (else ~/.config/caddis/), then
// /etc/caddis/dock.toml. Its top-level keys say what every device gets; a [device."<serial>"]
// table says, key by key, what one device gets instead. PC paths are taken as the profile is
// read: "~/" becomes $HOME then, so what the parser gives is absolute and needs no environment.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"

namespace cli::dock {

// PDC files to bring to the PC: a PDC path, a wildcard allowed on its last name
// ("C:\SCANS\*.DAT"), or a directory with recursive.
struct CollectRule {
    std::string pdc_path;  // normal form (NormalPdcPath)
    bool recursive = false;
    int line = 0;  // where the profile says it, for messages
};

// PC files to bring to the device: a PC path, a wildcard allowed on its last name, into a PDC
// directory. Only what is new or changed on the PC is sent.
struct PushRule {
    std::filesystem::path pc_path;  // absolute, "~/" already replaced by $HOME
    std::string pdc_dir;  // normal form
    int line = 0;
};

// What one dock does on one device.
struct DeviceProfile {
    std::vector<CollectRule> collect;
    // The PC folder collected files go to, absolute ("~/" already replaced by $HOME);
    // "{serial}" in it stands for the device's serial number, the only placeholder.
    // Empty: the dock's default, <spool>/{serial}.
    std::string into;
    // Delete each collected file on the device once its copy is verified and flushed on the PC.
    bool remove_after_copy = false;
    std::vector<PushRule> push;
    bool set_clock = false;
};

struct Profile {
    std::filesystem::path source;  // the file it was read from ("" for text)
    // Whether the udev rule's request to run the dock when a cradle appears is granted.
    bool docking = false;
    DeviceProfile every_device;
    // Each device table's profile, already merged: what every device gets, with each key the
    // device's table gives in place of the top-level one.
    std::map<std::string, DeviceProfile, std::less<>> by_serial;

    // What the device with that serial number gets.
    const DeviceProfile& For(std::string_view serial_number) const;
};

// What reading a profile depends on outside its text; the process's own by default, another
// in tests so that they need neither the real home folder nor the real /etc.
struct ProfileEnvironment {
    std::string home;             // $HOME, for "~/"; "" when unset
    std::string xdg_config_home;  // $XDG_CONFIG_HOME; "" when unset
    std::filesystem::path etc = "/etc";

    static ProfileEnvironment OfProcess();
};

// Reads a profile's text; name is what messages call it (usually its path). A failure's why is
// one line naming the place: "<name>:<line>: <what is wrong>". Its code is PDCLINK_BAD_ARGUMENT.
caddis::Result<Profile> ParseProfile(std::string_view text, const std::string& name);
caddis::Result<Profile> ParseProfile(std::string_view text, const std::string& name,
                                     const ProfileEnvironment& environment);

// The profile file: the given one, which must exist; else the first that exists of
// $XDG_CONFIG_HOME/caddis/dock.toml (~/.config when that is unset) and <etc>/caddis/dock.toml.
// None at all is a failure naming the places searched. Failures' code: PDCLINK_PC_IO_FAIL.
caddis::Result<std::filesystem::path> FindProfile(
    const std::optional<std::filesystem::path>& given);
caddis::Result<std::filesystem::path> FindProfile(
    const std::optional<std::filesystem::path>& given, const ProfileEnvironment& environment);

// Reads and parses the file (ParseProfile, named by its path); a file that cannot be read is a
// failure with code PDCLINK_PC_IO_FAIL.
caddis::Result<Profile> LoadProfile(const std::filesystem::path& file);
caddis::Result<Profile> LoadProfile(const std::filesystem::path& file,
                                    const ProfileEnvironment& environment);

}  // namespace cli::dock
