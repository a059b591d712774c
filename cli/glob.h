// Wildcards on the last name of a PDC path ("C:\DATA\*.DAT"): matched against the directory's
// listing, without regard to case, as the device matches names. fnmatch(3) does the matching.
#pragma once

#include <string_view>

namespace cli {

// True when the name holds *, ? or [.
bool HasWildcard(std::string_view name);

// True when name matches pattern, case-insensitively.
bool MatchesWildcard(const char* pattern, const char* name);

}  // namespace cli
