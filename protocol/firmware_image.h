// The firmware image staged on the device's drive C as C:\FIRMWARE.BIN: a 32-byte header and
// the image bytes.
//   0  4  magic "CDFW"
//   4  2  header version 1, little-endian
//   6  2  zero
//   8 16  version text, zero-padded (at least one zero byte)
//  24  4  image length in bytes, little-endian (the file is exactly 32 + length bytes)
//  28  4  CRC-32 of the image bytes, little-endian
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace proto {

inline constexpr const char* kFirmwarePath = "C:\\FIRMWARE.BIN";
inline constexpr std::size_t kFirmwareHeaderSize = 32;

struct FirmwareHeader {
    std::string version;
    std::uint32_t length = 0;
    std::uint32_t crc = 0;
};

// A whole staged file for the image (tests and demos make one with it).
std::vector<std::uint8_t> MakeFirmwareFile(std::string_view version,
                                           std::span<const std::uint8_t> image);
// The header, or nothing when the magic, version or padding is wrong.
std::optional<FirmwareHeader> ParseFirmwareHeader(std::span<const std::uint8_t> header);

}  // namespace proto
