// A template's initialisation data: a run of entries, each a control id (16 bits), a message
// (16 bits), a data length (32 bits) and that many bytes, all little-endian, ended by a 16-bit
// zero. The messages understood are the list box's and the combo box's "add string" (0x0401,
// 0x0403 in the resource's own numbering); the data is the item text and its zero byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ui {

inline constexpr std::uint16_t kInitListAddString = 0x0401;
inline constexpr std::uint16_t kInitComboAddString = 0x0403;

struct InitEntry {
    int control_id;
    std::uint16_t message;
    std::string text;  // the data up to its first zero byte
};

struct ParsedInitData {
    std::vector<InitEntry> entries;
    bool complete;  // false: the data ended early or an entry ran past its end
};

ParsedInitData ParseInitData(std::span<const std::uint8_t> data);

}  // namespace ui
