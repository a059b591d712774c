/*
 * Turns a caption into the text shown by dropping its mnemonic marks: "R&&D &Go" becomes "R&D Go".
 */
#include "ui/static_text.h"

namespace ui {

std::string StaticDisplayText(const std::string& text, bool no_prefix) {
    if (no_prefix) return text;
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An "&" at the very end marks nothing and is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&x" shows x, "&&" shows "&"
        shown += text[i];
    }
    return shown;
}

}  // namespace ui
