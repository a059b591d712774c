#include "pdc/drive.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include "hostfs/temporary_name.h"
#include "protocol/pdc_path.h"

namespace pdc {
namespace fs = std::filesystem;
namespace {

// The upper-case form of a host name the PDC can show, else nothing.
std::optional<std::string> CanonicalName83(const std::string& host) {
    if (!proto::IsValid83Name(host)) return std::nullopt;
    std::string name = host;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// What marks the temporaries the emulator writes arriving files under.
constexpr std::string_view kTemporaryTag = "pdcsim";

// Regular files and directories only: a symbolic link could lead out of the drive.
bool IsVisibleKind(const fs::directory_entry& entry) {
    std::error_code ec;
    const auto status = entry.symlink_status(ec);
    return !ec && (fs::is_regular_file(status) || fs::is_directory(status));
}

// The host names in dir that the PDC sees, by canonical name. Where several host spellings
// give one name, the upper-case spelling wins, else the first in host order.
std::map<std::string, fs::path> VisibleChildren(const fs::path& dir) {
    std::map<std::string, fs::path> children;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsVisibleKind(*it)) continue;
        const std::string host = it->path().filename().string();
        const auto name = CanonicalName83(host);
        if (!name) continue;
        auto [slot, inserted] = children.emplace(*name, it->path());
        if (!inserted && (host == *name || (slot->second.filename().string() != *name &&
                                            host < slot->second.filename().string())))
            slot->second = it->path();
    }
    return children;
}

// A part a cut PUT left goes when nothing has continued it for a week.
constexpr std::chrono::hours kPartialLifetime{7 * 24};

std::string PartialName(const std::string& name, const proto::ResumePoint& source) {
    return hostfs::PartialName(name, kTemporaryTag,
                               {source.place, source.size, source.modified.Digits()});
}

// The host name a file written as canonical in dir gets: a replacement keeps the host spelling
// of the file it replaces ("test.dat" stays "test.dat"), one rename onto that entry, right on a
// host folder that ignores case too. Nothing when a directory has the name.
std::optional<std::string> HostSpelling(const fs::path& dir, const std::string& canonical) {
    const auto children = VisibleChildren(dir);
    const auto old = children.find(canonical);
    if (old == children.end()) return canonical;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(old->second, ec))) return std::nullopt;
    return old->second.filename().string();
}

Clock::time_point ModifiedTime(const fs::path& path) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec) return {};
    return std::chrono::time_point_cast<Clock::duration>(
        fs::file_time_type::clock::to_sys(written));
}

}  // namespace

Drive::Drive(char letter, fs::path root, bool formatted)
    : letter_(letter), root_(std::move(root)), formatted_(formatted) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    RemoveLeftTemporaries();
}

// An emulator killed mid-transfer leaves its temporary behind; like a device checking its
// disk at power-on, the next start takes the space back.
void Drive::RemoveLeftTemporaries() {
    std::error_code ec;
    std::vector<fs::path> folders{"."};
    for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec))
        if (fs::is_directory(it->symlink_status(ec)))
            folders.push_back(it->path().lexically_relative(root_));
    for (const auto& folder : folders)
        if (const auto dir = hostfs::Directory::Open(root_, folder))
            hostfs::RemoveLeftTemporaries(*dir, kTemporaryTag);
}

Status Drive::Resolve(const Components& components, fs::path& host) const {
    if (!formatted_) return Status::Unformatted;
    host = root_;
    for (const auto& name : components) {
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(host, ec))) return Status::NotFound;
        const auto children = VisibleChildren(host);
        const auto found = children.find(name);
        if (found == children.end()) return Status::NotFound;
        host = found->second;
    }
    return Status::Ok;
}

Status Drive::List(const Components& directory, std::vector<Entry>& entries) const {
    fs::path host;
    if (const auto status = Resolve(directory, host); status != Status::Ok) return status;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(host, ec))) return Status::WrongKind;
    entries.clear();
    for (const auto& [name, child] : VisibleChildren(host)) {
        Entry entry{name, fs::is_directory(fs::symlink_status(child, ec)), 0, ModifiedTime(child)};
        if (!entry.directory) {
            const auto size = fs::file_size(child, ec);
            entry.size = ec ? 0 : size;
        }
        entries.push_back(std::move(entry));
    }
    return Status::Ok;
}

Status Drive::FileExists(const Components& file) const {
    if (file.empty()) return formatted_ ? Status::WrongKind : Status::Unformatted;
    fs::path host;
    if (const auto status = Resolve(file, host); status != Status::Ok) return status;
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(host, ec)) ? Status::Ok : Status::WrongKind;
}

Status Drive::DirectoryExists(const Components& directory) const {
    fs::path host;
    if (const auto status = Resolve(directory, host); status != Status::Ok) return status;
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(host, ec)) ? Status::Ok : Status::WrongKind;
}

Status Drive::OpenFile(const Components& file, std::ifstream& in, std::uint64_t& size,
                       Clock::time_point* modified) const {
    if (const auto status = FileExists(file); status != Status::Ok) return status;
    fs::path host;
    Resolve(file, host);
    std::error_code ec;
    size = fs::file_size(host, ec);
    if (modified) *modified = ModifiedTime(host);
    in.open(host, std::ios::binary);
    return (ec || !in) ? Status::IoFailure : Status::Ok;
}

Status Drive::BeginFile(const Components& directory, const std::string& name,
                        const proto::ResumePoint* from,
                        std::unique_ptr<IncomingFile>& incoming) const {
    const auto canonical = CanonicalName83(name);
    if (!canonical) return Status::InvalidPath;
    if (const auto status = DirectoryExists(directory); status != Status::Ok) return status;
    fs::path dir;
    Resolve(directory, dir);
    const auto spelled = HostSpelling(dir, *canonical);
    if (!spelled) return Status::WrongKind;
    const std::string& host_name = *spelled;
    auto held = hostfs::Directory::Open(root_, dir.lexically_relative(root_));
    if (!held) return Status::IoFailure;
    std::unique_ptr<hostfs::ReplacingFile> file;
    std::string partial;
    if (from) {
        hostfs::RemoveOldPartials(*held, kTemporaryTag, kPartialLifetime);
        partial = PartialName(host_name, *from);
        if (from->held > 0) {
            auto resumed =
                hostfs::ReplacingFile::Resume(held->Duplicate(), host_name, partial, kTemporaryTag);
            if (!resumed) return Status::Changed;
            file = std::move(*resumed);
            const auto crc = file->WrittenCrc();
            if (file->Written() != from->held || !crc || *crc != from->held_crc)
                return Status::Changed;  // and the part goes with file
        }
    }
    if (!file) {
        auto created = hostfs::ReplacingFile::Create(std::move(*held), host_name, kTemporaryTag);
        if (!created) return Status::IoFailure;
        file = std::move(*created);
    }
    incoming = std::make_unique<IncomingFile>(std::move(file));
    if (from) incoming->KeepPart(partial);
    return Status::Ok;
}

Status Drive::HeldPart(const Components& directory, const std::string& name,
                       const proto::ResumePoint& source, std::uint64_t& held,
                       std::uint32_t& crc) const {
    held = crc = 0;
    const auto canonical = CanonicalName83(name);
    if (!canonical) return Status::InvalidPath;
    if (const auto status = DirectoryExists(directory); status != Status::Ok) return status;
    fs::path dir;
    Resolve(directory, dir);
    const auto folder = hostfs::Directory::Open(root_, dir.lexically_relative(root_));
    if (!folder) return Status::IoFailure;
    const auto spelled = HostSpelling(dir, *canonical);
    if (!spelled) return Status::Ok;  // a directory of the name: nothing held
    // Nothing held when there is no part, or it is larger than the source it says it is of.
    const auto part = hostfs::ReadPartial(*folder, PartialName(*spelled, source));
    if (part && part->size <= source.size) {
        held = part->size;
        crc = part->crc;
    }
    return Status::Ok;
}

Status Drive::DeleteFile(const Components& file) {
    if (const auto status = FileExists(file); status != Status::Ok) return status;
    fs::path host;
    Resolve(file, host);
    std::error_code ec;
    return fs::remove(host, ec) ? Status::Ok : Status::IoFailure;
}

Status Drive::Format() {
    std::error_code ec;
    fs::create_directories(root_, ec);
    std::vector<fs::path> children;
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    if (ec) return Status::IoFailure;
    for (const auto& child : children) {
        fs::remove_all(child, ec);  // a symbolic link goes, never what it points to
        if (ec) return Status::IoFailure;
    }
    formatted_ = true;
    return Status::Ok;
}

std::uint64_t Drive::FreeBytes() const {
    std::error_code ec;
    const auto space = fs::space(root_, ec);
    return ec ? 0 : space.available;
}

}  // namespace pdc
