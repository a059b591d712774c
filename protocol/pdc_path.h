// PDC paths as both ends check them: drive C or D (either case), ":\", then 8.3 components
// separated by "\". Drive roots are "C:\" and "D:\"; no other path ends with "\".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proto {

inline constexpr std::size_t kMaxPdcPath = 79;

struct PdcPath {
    char drive = 'C';                     // upper case
    std::vector<std::string> components;  // upper case; empty for the root
    // The path in its canonical form, e.g. "C:\DATA\TEST.DAT".
    std::string Text() const;
    // The path of name in this directory ("C:\" and "a.dat" make "C:\A.DAT"), or nothing when
    // name is not an 8.3 name or the path would be longer than kMaxPdcPath.
    std::optional<PdcPath> Child(std::string_view name) const;
};

// The drive a letter names, in upper case: 'C' or 'D' for either case of them, nothing for
// any other letter.
std::optional<char> PdcDrive(char letter);

// The drive of a valid PDC path, nothing when text is not one.
std::optional<char> PdcDriveOf(std::string_view text);

// True for a name of 1-8 characters with an optional extension of 1-3 after one ".", of
// letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool IsValid83Name(std::string_view name);

// The path, or nothing when it is not a valid PDC path (or longer than kMaxPdcPath).
std::optional<PdcPath> ParsePdcPath(std::string_view text);

}  // namespace proto
