// Wildcards on the last name of a path ("C:\DATA\*.DAT"): matched against a directory's
// listing, without regard to case, as the device matches names. The matching is fnmatch(3)'s
// with FNM_CASEFOLD, written out here so that it is the same on Windows, which has no fnmatch.
#pragma once

#include <string_view>

namespace cli {

// True when the name holds *, ? or [.
bool HasWildcard(std::string_view name);

// True when name matches pattern, ASCII letters without regard to case: * is any run of
// characters, ? one, [...] one of a set (ranges such as 0-9; ! or ^ first negates; a ] first
// is itself), \ takes the next character as it is. A [ that no ] closes is an ordinary one.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace cli
