// What a static text shows for its caption: "&" marks a mnemonic and is not shown ("&&" shows
// one "&"), unless the text has the no-prefix style. A backend whose static control draws the
// caption itself applies the same rule; this one says what the operator sees.
#pragma once

#include <string>

namespace ui {

std::string StaticDisplayText(const std::string& text, bool no_prefix);

}  // namespace ui
