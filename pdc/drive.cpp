#include "drive.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include "pdc_path.h"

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

// A leading point keeps a temporary out of every listing and lookup: ".NAME.EXT.<pid>.part".
std::string TemporaryName(const std::string& canonical) {
    return "." + canonical + "." + std::to_string(::getpid()) + ".part";
}

bool IsTemporaryName(const std::string& name) {
    constexpr std::string_view kSuffix = ".part";
    if (name.size() < 2 + kSuffix.size() || name[0] != '.' || !name.ends_with(kSuffix))
        return false;
    const std::string inner = name.substr(1, name.size() - 1 - kSuffix.size());  // NAME.EXT.pid
    const auto point = inner.rfind('.');
    if (point == std::string::npos || point + 1 == inner.size()) return false;
    const std::string pid = inner.substr(point + 1);
    return std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           CanonicalName83(inner.substr(0, point)).has_value();
}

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

Clock::time_point ModifiedTime(const fs::path& path) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec) return {};
    return std::chrono::time_point_cast<Clock::duration>(
        fs::file_time_type::clock::to_sys(written));
}

}  // namespace

IncomingFile::IncomingFile(fs::path temporary, fs::path final_path, fs::path replaced)
    : temporary_(std::move(temporary)),
      final_(std::move(final_path)),
      replaced_(std::move(replaced)),
      out_(temporary_, std::ios::binary | std::ios::trunc) {}

IncomingFile::~IncomingFile() {
    if (committed_) return;
    out_.close();
    std::error_code ec;
    fs::remove(temporary_, ec);
}

bool IncomingFile::Write(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kWritePiece = 256 * 1024;
    if (!out_) return false;
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    written_ += bytes.size();
    return held_.size() < kWritePiece || WriteHeld();
}

bool IncomingFile::WriteHeld() {
    out_.write(reinterpret_cast<const char*>(held_.data()),
               static_cast<std::streamsize>(held_.size()));
    held_.clear();
    return static_cast<bool>(out_);
}

Status IncomingFile::Commit(Clock::time_point modified) {
    WriteHeld();
    out_.flush();
    const bool written = static_cast<bool>(out_);
    out_.close();
    if (!written || out_.fail()) return Status::IoFailure;
    std::error_code ec;
    fs::last_write_time(temporary_, fs::file_time_type::clock::from_sys(modified), ec);
    fs::rename(temporary_, final_, ec);
    if (ec) return Status::IoFailure;
    committed_ = true;
    if (!replaced_.empty()) fs::remove(replaced_, ec);  // "test.dat" gives way to TEST.DAT
    return Status::Ok;
}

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
    std::vector<fs::path> left;
    for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsTemporaryName(it->path().filename().string()) &&
            fs::is_regular_file(it->symlink_status(ec)))
            left.push_back(it->path());
    }
    for (const auto& path : left) fs::remove(path, ec);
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

Status Drive::OpenFile(const Components& file, std::ifstream& in, std::uint64_t& size) const {
    if (const auto status = FileExists(file); status != Status::Ok) return status;
    fs::path host;
    Resolve(file, host);
    std::error_code ec;
    size = fs::file_size(host, ec);
    in.open(host, std::ios::binary);
    return (ec || !in) ? Status::IoFailure : Status::Ok;
}

Status Drive::BeginFile(const Components& directory, const std::string& name,
                        std::unique_ptr<IncomingFile>& incoming) const {
    const auto canonical = CanonicalName83(name);
    if (!canonical) return Status::InvalidPath;
    if (const auto status = DirectoryExists(directory); status != Status::Ok) return status;
    fs::path dir;
    Resolve(directory, dir);
    fs::path replaced;
    const auto children = VisibleChildren(dir);
    if (const auto old = children.find(*canonical); old != children.end()) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(old->second, ec))) return Status::WrongKind;
        if (old->second.filename() != *canonical) replaced = old->second;
    }
    const fs::path temporary = dir / TemporaryName(*canonical);
    incoming = std::make_unique<IncomingFile>(temporary, dir / *canonical, replaced);
    std::error_code ec;
    if (!fs::exists(temporary, ec)) {
        incoming.reset();
        return Status::IoFailure;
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
