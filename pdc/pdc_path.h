// A path as a request names it on the PDC: a drive letter C or D (either case), ":", and
// 8.3 components between "\" separators, such as "c:\data\test.dat" or "D:\". One closing
// "\" is allowed ("C:\DATA\" is the directory DATA). Anything else is an invalid path, so no
// parsed path can name anything outside its drive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdc {

struct PdcPath {
    char drive = 'C';                     // 'C' or 'D'
    std::vector<std::string> components;  // canonical 8.3 names; empty for the drive's root

    bool IsRoot() const { return components.empty(); }
    std::string Text() const;  // "C:\DATA\TEST.DAT", "D:\"
};

std::optional<PdcPath> ParsePdcPath(std::string_view text);

}  // namespace pdc
