/*
 * Checks path texts by character and by component, with pcdrive deciding what a name may hold.
 */
#include "panels/path_text.h"

#include "pcdrive/pc_drive.h"

namespace panels {

bool IsPathText(std::string_view text) {
    for (unsigned char c : text)
        if (c != ':' && c != '\\' && pcdrive::IsForbiddenInName(c)) return false;
    return true;
}

bool IsFileName(std::string_view name) { return pcdrive::IsValidComponent(name); }

bool IsPcFolderPath(std::string_view path) {
    constexpr std::string_view kRoot = "C:\\";
    // A bare "C:\" passes both affix tests; the size test refuses it before the subtraction below
    // underflows.
    if (path.size() <= kRoot.size() || !path.starts_with(kRoot) || !path.ends_with('\\'))
        return false;
    // "C:\DATA\" gives 8 - 3 - 1 = 4 characters: "DATA".
    return IsFileName(path.substr(kRoot.size(), path.size() - kRoot.size() - 1));
}

}  // namespace panels
