// The program's version information: the fixed part and the one string block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace res {

struct VersionInfo {
    std::array<std::uint16_t, 4> file_version;
    std::array<std::uint16_t, 4> product_version;
    std::uint32_t flags_mask;  // which of the flags below are meaningful
    std::uint32_t flags;       // none set: not debug, pre-release, patched or special
    std::uint16_t language;    // of the string block
    std::uint16_t code_page;
    std::vector<std::pair<std::string, std::string>> strings;  // the block, in order
};

const VersionInfo& ProgramVersion();

// The file version as the program's metadata carries it, such as "2.3.0.0".
std::string FileVersionText();

}  // namespace res
