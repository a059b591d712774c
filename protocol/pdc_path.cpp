/*
 * Turns text into a drive and upper-case components and back, refusing text that breaks the path
 * rules. ParsePdcPath and Child pass each name through IsValid83Name before storing it in upper
 * case, so Text joins the components without checking them again. PdcDriveOf parses the whole
 * path, so a good drive letter before a bad name still gives nothing.
 */
#include "protocol/pdc_path.h"

#include <cctype>
#include <cstring>

namespace proto {
namespace {

bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    // strchr also finds the zero that ends its string, so '\0' is ruled out first.
    return std::isalnum(u) || (u < 0x80 && c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c));
}

bool AllNameChars(std::string_view part) {
    for (char c : part)
        if (!IsNameChar(c)) return false;
    return true;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool IsValid83Name(std::string_view name) {
    const auto dot = name.find('.');
    // Without a dot the count is npos and base is the whole name.
    const std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !AllNameChars(base)) return false;
    if (dot == std::string_view::npos) return true;
    const std::string_view ext = name.substr(dot + 1);
    // A second dot lands in ext and is no name character: "A.B.C" fails on "B.C".
    return !ext.empty() && ext.size() <= 3 && AllNameChars(ext);
}

std::optional<char> PdcDrive(char letter) {
    if (letter == 'C' || letter == 'c') return 'C';
    if (letter == 'D' || letter == 'd') return 'D';
    return std::nullopt;
}

std::optional<char> PdcDriveOf(std::string_view text) {
    const auto path = ParsePdcPath(text);
    return path ? std::optional(path->drive) : std::nullopt;
}

std::optional<PdcPath> ParsePdcPath(std::string_view text) {
    if (text.size() < 3 || text.size() > kMaxPdcPath || text[1] != ':' || text[2] != '\\')
        return std::nullopt;
    const auto drive = PdcDrive(text[0]);
    if (!drive) return std::nullopt;
    PdcPath path;
    path.drive = *drive;
    std::string_view rest = text.substr(3);
    // A root leaves rest empty and gets no components; a doubled separator yields an empty name,
    // which is refused.
    while (!rest.empty()) {
        const auto cut = rest.find('\\');
        const std::string_view name = rest.substr(0, cut);
        if (!IsValid83Name(name)) return std::nullopt;
        path.components.push_back(Upper(name));
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + 1);
        if (rest.empty()) return std::nullopt;  // "C:\DATA\"
    }
    return path;
}

std::optional<PdcPath> PdcPath::Child(std::string_view name) const {
    if (!IsValid83Name(name)) return std::nullopt;
    PdcPath child = *this;
    child.components.push_back(Upper(name));
    // Measured on the built text, because a child of the root adds no further separator.
    if (child.Text().size() > kMaxPdcPath) return std::nullopt;
    return child;
}

std::string PdcPath::Text() const {
    std::string out{drive, ':', '\\'};
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i) out += '\\';
        out += components[i];
    }
    return out;
}

}  // namespace proto
