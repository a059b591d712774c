// PDC paths as the command line takes them: "C:\DATA\SCANS.DAT", either case, "C:" for the
// drive's root. The library checks every path it is given; the command line checks their form
// first (with pdclink_valid_name for each name), so that a mistyped path is told before any
// port is opened.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The path as the device keeps it: upper case (names match without regard to case), "c:" and
// "c:\" become "C:\", a trailing "\" after a name goes.
std::string NormalPdcPath(std::string_view path);

bool IsDriveRoot(std::string_view path);

// Why path is not a PDC path, "" when it is one: drive C or D, then ":\" and 8.3 names
// separated by "\". With wildcard_last, the last name may be a wildcard instead (glob.h).
std::string WhyNotPdcPath(std::string_view path, bool wildcard_last);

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
