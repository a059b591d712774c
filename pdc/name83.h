// PDC names are DOS 8.3 names: a base of one to eight characters, optionally a point and an
// extension of one to three. The PDC matches them without regard to case and stores them in
// upper case, so every name here is handled in its upper-case form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pdc {

// The upper-case form of name when it is a valid 8.3 name, else nothing. "." and ".." are
// not names; neither is anything with a separator, a blank, a control or non-ASCII character.
std::optional<std::string> CanonicalName83(std::string_view name);

// The parts of a valid, canonical 8.3 name: "CONFIG.INI" gives "CONFIG" and "INI".
struct Name83Parts {
    std::string base;
    std::string extension;
};
Name83Parts SplitName83(std::string_view canonical);

}  // namespace pdc
