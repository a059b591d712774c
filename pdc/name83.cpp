/*
 * Validates a name while building its upper-case form, and splits such a name into its parts. The
 * first point divides base from extension; a second one is refused as a character not allowed in a
 * name.
 */
#include "name83.h"

#include <cstring>

namespace pdc {
namespace {

// Letters, digits and the punctuation DOS allows in short names.
bool IsName83Char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // The test for zero is needed because strchr also finds the string's terminator.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<std::string> CanonicalName83(std::string_view name) {
    const auto point = name.find('.');
    const std::string_view base = name.substr(0, point);
    const std::string_view extension =
        point == std::string_view::npos ? std::string_view{} : name.substr(point + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
    // "FILE" passes but "FILE." does not, so one name has no second spelling.
    if (point != std::string_view::npos && extension.empty()) return std::nullopt;
    std::string canonical;
    canonical.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Without a point this never matches, as npos is no valid index.
        if (i == point) {
            canonical += '.';
            continue;
        }
        if (!IsName83Char(static_cast<unsigned char>(c))) return std::nullopt;
        canonical += Upper(c);
    }
    return canonical;
}

// Checks nothing itself and relies on a name CanonicalName83 has accepted.
Name83Parts SplitName83(std::string_view canonical) {
    const auto point = canonical.find('.');
    if (point == std::string_view::npos) return {std::string(canonical), {}};
    return {std::string(canonical.substr(0, point)), std::string(canonical.substr(point + 1))};
}

}  // namespace pdc
