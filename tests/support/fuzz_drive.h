// The drives the device's fuzzer serves, fresh for every input, and what its seeds ask of them:
// the seeds name these files, and their resume points the files' sizes, times and first bytes,
// so that a seed's requests get past the device's first checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/firmware_image.h"
#include "protocol/frame.h"
#include "protocol/messages.h"

namespace caddis_test::fuzz_drive {

struct File {
    const char* pdc_path;
    const char* host_path;  // under the device's root
    std::string content;
};

// A scan log compresses well: its stream goes in DATA_Z frames on a link that agreed on it.
inline std::string ScanLog() {
    std::string log;
    for (int i = 0; i < 120; ++i)
        log += "2026-12-15;08:14:" + std::to_string(10 + i % 50) + ";4006381333931;" +
               std::to_string(i % 7) + "\n";
    return log;
}

inline std::vector<File> Files() {
    const std::uint8_t image[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto firmware = proto::MakeFirmwareFile("2.4", image);
    return {{"C:\\DATA\\SCANS.DAT", "C/DATA/SCANS.DAT", ScanLog()},
            {"C:\\DATA\\PRICES.TXT", "C/DATA/PRICES.TXT", "4006381333931;1.99\n"},
            {"D:\\LOG.TXT", "D/LOG.TXT", "started\n"},
            {proto::kFirmwarePath, "C/FIRMWARE.BIN", {firmware.begin(), firmware.end()}}};
}

// Every file's time of change.
inline constexpr proto::DateTime kModified{2026, 12, 15, 8, 14, 10};

// The device file the seeds' PUT writes.
inline constexpr const char* kPutPath = "D:\\NEW.DAT";

// A resume point for the first held bytes of content, from the file at path.
inline proto::ResumePoint HeldPart(const std::string& path, const std::string& content,
                                   std::size_t held) {
    const auto bytes = [](const std::string& text, std::size_t n) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), n);
    };
    return {proto::Crc32(bytes(path, path.size())), content.size(), kModified, held,
            proto::Crc32(bytes(content, held))};
}

}  // namespace caddis_test::fuzz_drive
