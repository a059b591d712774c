#include "pdc_names.h"

namespace cli {

std::string NormalPdcPath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (out.size() == 2 && out[1] == ':') out += '\\';
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

bool IsDriveRoot(std::string_view path) {
    return path.size() == 3 && path[1] == ':' && path[2] == '\\';
}

std::string JoinPdc(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '\\') out += '\\';
    out += name;
    return out;
}

PdcSplit SplitPdc(std::string_view path) {
    const std::string normal = NormalPdcPath(path);
    if (IsDriveRoot(normal)) return {normal, ""};
    const auto cut = normal.rfind('\\');
    if (cut == std::string::npos) return {"", normal};
    std::string dir = normal.substr(0, cut);
    if (dir.size() == 2 && dir[1] == ':') dir += '\\';
    return {dir, normal.substr(cut + 1)};
}

}  // namespace cli
