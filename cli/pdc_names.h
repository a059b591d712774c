// PDC paths as the command line takes them: "C:\DATA\SCANS.DAT", either case, "C:" for the
// drive's root. The library checks every path it is given (pdclink_valid_name tells an 8.3
// name); these only cut and join them.
#pragma once

#include <string>
#include <string_view>

namespace cli {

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
