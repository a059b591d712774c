// The emulated PDC as a whole: its two drives, its identity, its clock and its firmware.
// Every request names its paths as PDC path texts; the device parses them, so a text that
// is not a drive C or D path of 8.3 names is an invalid path before any host access.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdc/drive.h"
#include "pdc/status.h"

namespace pdc {

struct Identity {
    std::string model = "PDCSIM";
    std::string firmware_version = "1.0";
    std::string serial_number = "PDC0001";
    bool cradle = false;  // answers as the USB cradle
    std::string cradle_name = "PDC USB Cradle";
    int cradle_version = 23;  // tenths
};

struct DriveSpace {
    std::uint64_t free = 0;  // 0 while unformatted
    std::uint64_t total = 0;
};

struct DeviceInfo {
    std::string model;
    std::string firmware_version;
    std::string serial_number;
    Clock::time_point clock;
    DriveSpace c;
    DriveSpace d;
};

class Device {
public:
    // Drive C is served from root/C and drive D from root/D, both created when missing.
    Device(const std::filesystem::path& root, Identity identity, bool c_formatted = true,
           bool d_formatted = true);

    const Identity& GetIdentity() const { return identity_; }
    DeviceInfo Info() const;

    // The PDC's clock: the host's clock moved by the last SetClock.
    Clock::time_point Now() const { return Clock::now() + clock_offset_; }
    void SetClock(Clock::time_point now) { clock_offset_ = now - Clock::now(); }

    Status List(std::string_view path, std::vector<Entry>& entries) const;
    Status FileExists(std::string_view path) const;
    Status DirectoryExists(std::string_view path) const;
    Status OpenFile(std::string_view path, std::ifstream& in, std::uint64_t& size,
                    Clock::time_point* modified = nullptr) const;
    // A file arriving at path (a directory and an 8.3 name); see IncomingFile. size is what
    // it will hold: a drive without that much room refuses it.
    Status BeginFile(std::string_view path, std::uint64_t size, const proto::ResumePoint* from,
                     std::unique_ptr<IncomingFile>& incoming) const;
    // How much of the file at path a cut PUT from source left, and its CRC-32 (0 and 0: none).
    Status HeldPart(std::string_view path, const proto::ResumePoint& source, std::uint64_t& held,
                    std::uint32_t& crc) const;
    Status DeleteFile(std::string_view path);
    // drive is 'C' or 'D', either case.
    Status Format(char drive);
    Status Defragment(char drive) const;
    // Installs the image staged as proto::kFirmwarePath: the firmware version becomes the
    // image's and the staged file goes.
    Status UpgradeFirmware();

    // The drive a path names, for telling which drive is unformatted (nothing for a path
    // that is not valid).
    static std::optional<char> DriveOf(std::string_view path);

    Drive* GetDrive(char letter);
    const Drive* GetDrive(char letter) const;

private:
    Identity identity_;
    Drive c_;
    Drive d_;
    Clock::duration clock_offset_{};
};

}  // namespace pdc
