#include "pdc_names.h"

#include <cstring>

namespace cli {
namespace {

bool IsNameChar(char c) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    return alnum || (c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

bool AllNameChars(std::string_view piece) {
    for (char c : piece)
        if (!IsNameChar(c)) return false;
    return true;
}

}  // namespace

bool IsValid83Name(std::string_view name) {
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !AllNameChars(base)) return false;
    if (dot == std::string_view::npos) return true;
    const std::string_view ext = name.substr(dot + 1);
    return !ext.empty() && ext.size() <= 3 && AllNameChars(ext);
}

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
