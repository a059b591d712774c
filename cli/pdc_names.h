// PDC paths as the command line takes them: "C:\DATA\SCANS.DAT", either case, "C:" for the
// drive's root. The library checks every path it is given; these only cut and join them, and
// tell an 8.3 name before a PC file is offered under it.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// True for a name of 1-8 characters with an optional extension of 1-3 after one ".", of
// letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~ (what the device stores).
bool IsValid83Name(std::string_view name);

// The path as the device keeps it: upper case (names match without regard to case), "c:" and
// "c:\" become "C:\", a trailing "\" after a name goes.
std::string NormalPdcPath(std::string_view path);

bool IsDriveRoot(std::string_view path);

// "C:\" + "DATA" is "C:\DATA"; "C:\DATA" + "A.DAT" is "C:\DATA\A.DAT".
std::string JoinPdc(std::string_view dir, std::string_view name);

// A path's folder and last name: "C:\DATA\A.DAT" is "C:\DATA" and "A.DAT"; "C:\A.DAT" is
// "C:\" and "A.DAT". A drive root has no name: its folder is itself.
struct PdcSplit {
    std::string dir;
    std::string name;
};
PdcSplit SplitPdc(std::string_view path);

}  // namespace cli
