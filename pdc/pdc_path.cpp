/*
 * Parses request text into a drive and canonical components, giving a whole path or none at all,
 * and writes such a path back as text.
 */
#include "pdc_path.h"

#include "name83.h"

namespace pdc {

std::string PdcPath::Text() const {
    std::string text{drive, ':', '\\'};
    for (std::size_t i = 0; i < components.size(); ++i) {
        // The drive's "\" is already in place, so a root stays "D:\".
        if (i > 0) text += '\\';
        text += components[i];
    }
    return text;
}

std::optional<PdcPath> ParsePdcPath(std::string_view text) {
    if (text.size() < 2 || text[1] != ':') return std::nullopt;
    PdcPath path;
    switch (text[0]) {
        case 'C': case 'c': path.drive = 'C'; break;
        case 'D': case 'd': path.drive = 'D'; break;
        default: return std::nullopt;
    }
    std::string_view rest = text.substr(2);
    if (rest.empty()) return path;  // "C:" is the root
    if (rest.front() != '\\') return std::nullopt;
    rest.remove_prefix(1);
    while (!rest.empty()) {
        const auto cut = rest.find('\\');
        auto name = CanonicalName83(rest.substr(0, cut));
        if (!name) return std::nullopt;
        path.components.push_back(std::move(*name));
        // npos + 1 wraps to 0, so without this break the last component would be parsed again
        // forever.
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);  // "DATA\" leaves "" and ends: the directory DATA
    }
    return path;
}

}  // namespace pdc
