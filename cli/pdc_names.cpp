/*
 * Normalises, checks, joins and splits PDC paths as text, without asking a device. WhyNotPdcPath
 * and SplitPdc normalise their input first and so take either case; JoinPdc and IsDriveRoot work
 * on the text as it stands.
 */
#include "cli/pdc_names.h"

#include "cli/glob.h"
#include "link_rt/pdclink.h"

namespace cli {

std::string NormalPdcPath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The root gets its backslash before trailing ones are stripped, and stripping stops at three
    // characters, so "C:\" survives while "c:\data\" becomes "C:\DATA".
    if (out.size() == 2 && out[1] == ':') out += '\\';
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

bool IsDriveRoot(std::string_view path) {
    return path.size() == 3 && path[1] == ':' && path[2] == '\\';
}

std::string WhyNotPdcPath(std::string_view path, bool wildcard_last) {
    const std::string normal = NormalPdcPath(path);
    // Slashes are looked for first, so that "C:/DATA" is told about separators and not about its
    // drive.
    if (normal.find('/') != std::string::npos)
        return "not a PDC path: a PDC path separates names with \\, as in C:\\DATA\\SCANS.DAT";
    if (normal.size() < 3 || normal[1] != ':' || normal[2] != '\\')
        return "not a PDC path: it begins with C:\\ or D:\\, as in C:\\DATA\\SCANS.DAT";
    if (normal[0] != 'C' && normal[0] != 'D')
        return "not a PDC path: a PDC has drives C: and D: only";
    std::string_view rest = std::string_view(normal).substr(3);
    // Takes one name per turn: "C:\DATA\*.DAT" yields "DATA", then "*.DAT", which as the last name
    // passes only with wildcard_last. A bare root leaves nothing to check and is accepted.
    while (!rest.empty()) {
        const auto cut = rest.find('\\');
        const std::string name(rest.substr(0, cut));
        const bool last = cut == std::string_view::npos;
        // Normalising has removed trailing backslashes, so an empty name here can only come from a
        // doubled one further in.
        if (name.empty()) return "not a PDC path: two \\ in a row";
        if (!pdclink_valid_name(name.c_str()) && !(last && wildcard_last && HasWildcard(name)))
            return "not a PDC path: " + name +
                   " is not an 8.3 name (1 to 8 letters or digits, optionally a dot and 1 to 3 "
                   "more)";
        rest = last ? std::string_view() : rest.substr(cut + 1);
    }
    return {};
}

std::string JoinPdc(std::string_view dir, std::string_view name) {
    std::string out(dir);
    // A root already ends in a backslash and must not get a second.
    if (out.empty() || out.back() != '\\') out += '\\';
    out += name;
    return out;
}

PdcSplit SplitPdc(std::string_view path) {
    const std::string normal = NormalPdcPath(path);
    if (IsDriveRoot(normal)) return {normal, ""};
    const auto cut = normal.rfind('\\');
    // Text without a backslash is all name, with an empty folder.
    if (cut == std::string::npos) return {"", normal};
    std::string dir = normal.substr(0, cut);
    // Cutting "C:\A.DAT" at its backslash leaves "C:", which needs the backslash back to be the
    // root.
    if (dir.size() == 2 && dir[1] == ':') dir += '\\';
    return {dir, normal.substr(cut + 1)};
}

}  // namespace cli
