// Texts made by the standard formatted print, as the dialog's messages and list items are.
#pragma once

#include <string>

namespace panels {

// The text std::snprintf makes of format and the arguments, whatever its length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace panels
