#include "cli/glob.h"

#include <optional>

namespace cli {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Same(char a, char b) { return Upper(a) == Upper(b); }

bool InRange(char c, char low, char high) {
    const auto in = [&](char x) {
        return static_cast<unsigned char>(low) <= static_cast<unsigned char>(x) &&
               static_cast<unsigned char>(x) <= static_cast<unsigned char>(high);
    };
    return in(c) || in(Upper(c)) || in(Lower(c));
}

// The set at pattern[at] ("[" ... "]"): whether c is one of it, and where the pattern goes on
// after it; nothing when no "]" closes it.
struct SetMatch {
    bool matches;
    std::size_t next;
};
std::optional<SetMatch> MatchSet(std::string_view pattern, std::size_t at, char c) {
    std::size_t i = at + 1;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated) ++i;
    // One character of the set, a quoted one taken as it is; i moves past it.
    const auto take = [&]() {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
        return pattern[i++];
    };
    bool matches = false;
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        const char low = take();
        char high = low;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            ++i;
            high = take();
        }
        matches = matches || InRange(c, low, high);
    }
    if (i >= pattern.size()) return std::nullopt;
    return SetMatch{matches != negated, i + 1};
}

}  // namespace

bool HasWildcard(std::string_view name) {
    return name.find_first_of("*?[") != std::string_view::npos;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    constexpr auto kNone = std::string_view::npos;
    std::size_t p = 0, n = 0;
    // The last * met, and where in the name its run would end next: on a mismatch the run
    // takes one more character and the rest of the pattern is tried from there.
    std::size_t star = kNone, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
            continue;
        }
        if (p < pattern.size()) {
            bool one = false;
            std::size_t next = p + 1;
            if (pattern[p] == '?') {
                one = true;
            } else if (pattern[p] == '[') {
                const auto set = MatchSet(pattern, p, name[n]);
                one = set ? set->matches : Same('[', name[n]);
                if (set) next = set->next;
            } else if (pattern[p] == '\\' && p + 1 < pattern.size()) {
                one = Same(pattern[p + 1], name[n]);
                next = p + 2;
            } else {
                one = Same(pattern[p], name[n]);
            }
            if (one) {
                p = next;
                ++n;
                continue;
            }
        }
        if (star == kNone) return false;
        p = star + 1;
        n = ++resume;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace cli
