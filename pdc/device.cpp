/*
 * Stands between path texts and the two drives: a method that acts on a path parses it, picks the
 * drive by its letter and hands over only the components, so a drive never sees the raw text.
 * Statuses from the drives mostly pass through unchanged. The firmware upgrade is built on the
 * same methods, reading the staged image with OpenFile and removing it with DeleteFile, and it is
 * the one step that changes the identity after construction.
 */
#include "pdc/device.h"

#include <array>

#include "protocol/firmware_image.h"
#include "protocol/frame.h"
#include "protocol/pdc_path.h"

namespace pdc {
namespace {

// An unformatted drive and a failed host query both give zeros, so asking for the device's
// information never fails because of a drive. The free figure is what the host makes available to
// ordinary processes, which can be less than all its free space.
DriveSpace SpaceOf(const Drive& drive) {
    if (!drive.Formatted()) return {};
    std::error_code ec;
    const auto space = std::filesystem::space(drive.Root(), ec);
    return ec ? DriveSpace{} : DriveSpace{space.available, space.capacity};
}

}  // namespace

Device::Device(const std::filesystem::path& root, Identity identity, bool c_formatted,
               bool d_formatted)
    : identity_(std::move(identity)),
      c_('C', root / "C", c_formatted),
      d_('D', root / "D", d_formatted) {}

Drive* Device::GetDrive(char letter) {
    // Null for any other letter. Format and Defragment test for it; the path methods dereference
    // the result directly, relying on ParsePdcPath to yield only drives C and D.
    const auto drive = proto::PdcDrive(letter);
    return drive == 'C' ? &c_ : drive == 'D' ? &d_ : nullptr;
}

const Drive* Device::GetDrive(char letter) const {
    // The cast is sound because the other overload only picks an address and changes nothing, and
    // the result is const again on return.
    return const_cast<Device*>(this)->GetDrive(letter);
}

std::optional<char> Device::DriveOf(std::string_view path) { return proto::PdcDriveOf(path); }

DeviceInfo Device::Info() const {
    return {
        identity_.model, identity_.firmware_version, identity_.serial_number, Now(), SpaceOf(c_),
        SpaceOf(d_)};
}

Status Device::List(std::string_view path, std::vector<Entry>& entries) const {
    const auto parsed = proto::ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive)->List(parsed->components, entries);
}

Status Device::FileExists(std::string_view path) const {
    const auto parsed = proto::ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive)->FileExists(parsed->components);
}

Status Device::DirectoryExists(std::string_view path) const {
    const auto parsed = proto::ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive)->DirectoryExists(parsed->components);
}

Status Device::OpenFile(std::string_view path, std::ifstream& in, std::uint64_t& size,
                        Clock::time_point* modified) const {
    const auto parsed = proto::ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive)->OpenFile(parsed->components, in, size, modified);
}

Status Device::BeginFile(std::string_view path, std::uint64_t size, const proto::ResumePoint* from,
                         std::unique_ptr<IncomingFile>& incoming) const {
    auto parsed = proto::ParsePdcPath(path);
    // A path to the drive's root has no components, hence no file name to split off, and is
    // refused before back() would read an empty list.
    if (!parsed || parsed->components.empty()) return Status::InvalidPath;
    // Copied before pop_back destroys the component; what remains in the list is the directory.
    const std::string name = parsed->components.back();
    parsed->components.pop_back();
    const Drive& drive = *GetDrive(parsed->drive);
    // An unformatted drive skips this test and gets its answer from Drive::BeginFile rather than
    // being called full. The file's whole size counts, also when it resumes from a held part; a
    // size equal to the free bytes passes.
    if (drive.Formatted() && size > drive.FreeBytes()) return Status::DiskFull;
    return drive.BeginFile(parsed->components, name, from, incoming);
}

Status Device::HeldPart(std::string_view path, const proto::ResumePoint& source,
                        std::uint64_t& held, std::uint32_t& crc) const {
    auto parsed = proto::ParsePdcPath(path);
    if (!parsed || parsed->components.empty()) return Status::InvalidPath;
    const std::string name = parsed->components.back();
    parsed->components.pop_back();
    return GetDrive(parsed->drive)->HeldPart(parsed->components, name, source, held, crc);
}

Status Device::DeleteFile(std::string_view path) {
    const auto parsed = proto::ParsePdcPath(path);
    if (!parsed) return Status::InvalidPath;
    return GetDrive(parsed->drive)->DeleteFile(parsed->components);
}

Status Device::Format(char drive) {
    Drive* target = GetDrive(drive);
    return target ? target->Format() : Status::InvalidPath;
}

Status Device::Defragment(char drive) const {
    const Drive* target = GetDrive(drive);
    if (!target) return Status::InvalidPath;
    // Nothing is moved, which is why the method can be const: the answer depends only on whether
    // the drive is formatted.
    return target->Formatted() ? Status::Ok : Status::Unformatted;
}

Status Device::UpgradeFirmware() {
    std::ifstream image;
    std::uint64_t size = 0;
    const Status staged = OpenFile(proto::kFirmwarePath, image, size);
    // These three all mean that no image is staged, so they become one status; other failures are
    // returned as they are.
    if (staged == Status::NotFound || staged == Status::Unformatted || staged == Status::WrongKind)
        return Status::NoFirmware;
    if (staged != Status::Ok) return staged;
    std::array<std::uint8_t, proto::kFirmwareHeaderSize> header{};
    if (!image.read(reinterpret_cast<char*>(header.data()), header.size()))
        return Status::BadFirmware;
    const auto parsed = proto::ParseFirmwareHeader(header);
    // The length must match exactly, so both a cut image and one with bytes after its body are
    // refused before the body is read.
    if (!parsed || size != proto::kFirmwareHeaderSize + parsed->length) return Status::BadFirmware;
    std::uint32_t crc = 0;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    for (std::uint64_t left = parsed->length; left > 0;) {
        // A body of 150000 bytes is read as 65536, 65536 and 18928, so memory use does not grow
        // with the image.
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        if (!image.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(take)))
            return Status::BadFirmware;
        // The running value goes back in with each chunk, so the result covers the whole body.
        crc = proto::Crc32(std::span(chunk.data(), take), crc);
        left -= take;
    }
    if (crc != parsed->crc) return Status::BadFirmware;
    // Closed before the deletion below, since some hosts refuse to remove an open file.
    image.close();
    // Reached only after every check has passed: a refused image leaves both the version and the
    // staged file as they were.
    identity_.firmware_version = parsed->version;
    DeleteFile(proto::kFirmwarePath);
    return Status::Ok;
}

}  // namespace pdc
