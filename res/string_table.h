// The string table. The tool has one string; there is no application title string, so the
// application's display name is the executable's file name.
#pragma once

#include <optional>
#include <string>

namespace res {

// The string with this id (UTF-8), or nothing when the table has none.
std::optional<std::string> FindString(unsigned id);

}  // namespace res
