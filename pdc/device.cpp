#include "device.h"

#include "firmware.h"
#include "pdc_path.h"

namespace pdc {

Device::Device(const std::filesystem::path& root, Identity identity, bool c_formatted,
               bool d_formatted)
    : identity_(std::move(identity)), c_('C', root / "C", c_formatted),
      d_('D', root / "D", d_formatted) {}

DeviceInfo Device::Info() const {
    return {identity_.model, identity_.firmware_version, identity_.serial_number, Now(),
            c_.Formatted() ? c_.FreeBytes() : 0, d_.Formatted() ? d_.FreeBytes() : 0};
}

Status Device::List(std::string_view path, std::vector<Entry>& entries) const {
    const auto parsed = ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive).List(parsed->components, entries);
}

Status Device::FileExists(std::string_view path) const {
    const auto parsed = ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive).FileExists(parsed->components);
}

Status Device::DirectoryExists(std::string_view path) const {
    const auto parsed = ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive).DirectoryExists(parsed->components);
}

Status Device::OpenFile(std::string_view path, std::ifstream& in, std::uint64_t& size) const {
    const auto parsed = ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive).OpenFile(parsed->components, in, size);
}

Status Device::BeginFile(std::string_view directory, std::string_view name,
                         std::unique_ptr<IncomingFile>& incoming) const {
    const auto parsed = ParsePdcPath(directory);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive).BeginFile(parsed->components, std::string(name), incoming);
}

Status Device::DeleteFile(std::string_view path) {
    const auto parsed = ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive).DeleteFile(parsed->components);
}

Status Device::Format(std::string_view path) {
    const auto parsed = ParsePdcPath(path);
    if (!parsed || !parsed->IsRoot()) return Status::InvalidPath;
    return GetDrive(parsed->drive).Format();
}

Status Device::Defragment(std::string_view path) {
    const auto parsed = ParsePdcPath(path);
    if (!parsed || !parsed->IsRoot()) return Status::InvalidPath;
    const Drive& drive = GetDrive(parsed->drive);
    if (drive.Letter() != 'D') return Status::Unsupported;  // drive C is not defragmented
    return drive.Formatted() ? Status::Ok : Status::Unformatted;
}

Status Device::UpgradeFirmware() {
    std::ifstream image;
    std::uint64_t size = 0;
    const Status staged = OpenFile(kFirmwareImagePath, image, size);
    if (staged == Status::NotFound || staged == Status::Unformatted || staged == Status::WrongKind)
        return Status::NoFirmware;
    if (staged != Status::Ok) return staged;
    const auto version = CheckFirmwareImage(image, size);
    if (!version) return Status::BadFirmware;
    identity_.firmware_version = *version;
    return Status::Ok;
}

}  // namespace pdc
