#include "cli/glob.h"

#include <fnmatch.h>

namespace cli {

bool HasWildcard(std::string_view name) {
    return name.find_first_of("*?[") != std::string_view::npos;
}

bool MatchesWildcard(const char* pattern, const char* name) {
    return ::fnmatch(pattern, name, FNM_CASEFOLD) == 0;
}

}  // namespace cli
