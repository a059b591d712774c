#include "res/version_info.h"

namespace res {

const VersionInfo& ProgramVersion() {
    static const VersionInfo kVersion{
        {2, 3, 0, 0},
        {2, 3, 0, 0},
        0x3F,
        0,
        0x0404,  // Chinese (Traditional, Taiwan)
        1200,    // UTF-16
        {
            {"Comments", ""},
            {"CompanyName", "The Caddis developers"},
            {"FileDescription", "Caddis: exercises a portable data collector"},
            {"FileVersion", "2, 3, 0, 0"},
            {"InternalName", "Caddis"},
            {"LegalCopyright", "Copyright (C) 2026 The Caddis developers"},
            {"LegalTrademarks", ""},
            {"OriginalFilename", "caddis"},
            {"PrivateBuild", ""},
            {"ProductName", "Caddis"},
            {"ProductVersion", "2, 3, 0, 0"},
            {"SpecialBuild", ""},
        },
    };
    return kVersion;
}

std::string FileVersionText() {
    const auto& v = ProgramVersion().file_version;
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

}  // namespace res
