// The firmware upgrade installs an image staged on drive C as C:\FIRMWARE.BIN. An image is
//   bytes 0-7    the magic "PDCFIRM1"
//   bytes 8-23   the firmware version text, printable ASCII, zero-padded, not empty
//   bytes 24-27  the payload's length, unsigned 32-bit little-endian
//   bytes 28-31  the payload's CRC-32 (as zlib computes it), little-endian
//   bytes 32-    the payload, exactly that long (at most 64 MiB)
// Anything else is a bad image and installs nothing.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdc {

inline constexpr std::string_view kFirmwareImagePath = "C:\\FIRMWARE.BIN";
inline constexpr std::uint32_t kFirmwareMaxPayload = 64u << 20;

// The version an image carries when it passes every check; nothing for a bad image.
std::optional<std::string> CheckFirmwareImage(std::istream& image, std::uint64_t size);

// A well-formed image with the given version and payload (for tests and demo data).
std::vector<std::uint8_t> MakeFirmwareImage(std::string_view version,
                                            const std::vector<std::uint8_t>& payload);

}  // namespace pdc
