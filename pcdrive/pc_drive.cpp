#include "pc_drive.h"

#include <cstdlib>

namespace pcdrive {

std::filesystem::path DriveRoot() {
    if (const char* set = std::getenv("CADDIS_DRIVE_C"); set && *set) return set;
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return "/";
}

bool IsValidComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return false;
        switch (c) {
            case '\\': case '/': case '<': case '>': case ':': case '"': case '|': case '?':
            case '*':
                return false;
            default:
                break;
        }
    }
    return true;
}

std::optional<std::filesystem::path> MapPcPath(std::string_view text) {
    if (text.size() < 3 || (text[0] != 'C' && text[0] != 'c') || text[1] != ':' || text[2] != '\\')
        return std::nullopt;
    std::filesystem::path mapped = DriveRoot();
    std::string_view rest = text.substr(3);
    while (!rest.empty()) {
        const auto cut = rest.find('\\');
        const std::string_view name = rest.substr(0, cut);
        if (!IsValidComponent(name)) return std::nullopt;
        mapped /= std::string(name);
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + 1);  // "A\" leaves "" and ends: the folder A
    }
    return mapped;
}

}  // namespace pcdrive
