#include "res/version_info.h"

#include "res/caddis_version.h"

namespace res {
namespace {

// The file and product version: the project's three numbers and a build number of 0.
constexpr std::array<std::uint16_t, 4> kNumbers{kCaddisVersionMajor, kCaddisVersionMinor,
                                                kCaddisVersionPatch, 0};

// The numbers joined by separator: "2, 3, 0, 0" in the string block, "2.3.0.0" elsewhere.
std::string Joined(const std::array<std::uint16_t, 4>& numbers, const char* separator) {
    std::string text = std::to_string(numbers[0]);
    for (std::size_t i = 1; i < numbers.size(); ++i) text += separator + std::to_string(numbers[i]);
    return text;
}

}  // namespace

const VersionInfo& ProgramVersion() {
    static const VersionInfo kVersion{
        kNumbers,
        kNumbers,
        0x3F,
        0,
        0x0404,  // Chinese (Traditional, Taiwan)
        1200,    // UTF-16
        {
            {"Comments", ""},
            {"CompanyName", "The Caddis developers"},
            {"FileDescription", "Caddis: exercises a portable data collector"},
            {"FileVersion", Joined(kNumbers, ", ")},
            {"InternalName", "Caddis"},
            {"LegalCopyright", "Copyright (C) 2026 The Caddis developers"},
            {"LegalTrademarks", ""},
            {"OriginalFilename", "caddis"},
            {"PrivateBuild", ""},
            {"ProductName", "Caddis"},
            {"ProductVersion", Joined(kNumbers, ", ")},
            {"SpecialBuild", ""},
        },
    };
    return kVersion;
}

std::string FileVersionText() { return Joined(ProgramVersion().file_version, "."); }

}  // namespace res
