#include "replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "temporary_name.h"

namespace hostfs {
namespace {

// Frames arrive a few KiB at a time; the disk takes them in pieces this large.
constexpr std::size_t kWritePiece = 256 * 1024;

std::string Describe(std::string_view step, std::string_view name) {
    return std::string(step).append(" ").append(name).append(": ").append(std::strerror(errno));
}

}  // namespace

std::unique_ptr<ReplacingFile> ReplacingFile::Create(Directory dir, std::string name,
                                                     std::string_view tag, std::string* why) {
    struct stat existing {};
    if (::fstatat(dir.Fd(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(existing.st_mode)) {
        if (why) *why = name + " is a directory";
        return nullptr;
    }
    // A fresh name each try; O_EXCL|O_NOFOLLOW refuses whatever already sits there, link or not.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string temporary = TemporaryName(name, tag);
        const int fd = ::openat(dir.Fd(), temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return std::unique_ptr<ReplacingFile>(
                new ReplacingFile(std::move(dir), std::move(name), tag, std::move(temporary), fd));
        if (errno != EEXIST) {
            if (why) *why = Describe("cannot create", temporary);
            return nullptr;
        }
    }
    if (why) *why = "cannot create a temporary for " + name;
    return nullptr;
}

ReplacingFile::ReplacingFile(Directory dir, std::string name, std::string_view tag,
                             std::string temporary, int fd)
    : dir_(std::move(dir)),
      name_(std::move(name)),
      tag_(tag),
      temporary_(std::move(temporary)),
      fd_(fd) {
    held_.reserve(kWritePiece);
}

std::unique_ptr<ReplacingFile> ReplacingFile::Resume(Directory dir, std::string name,
                                                     const std::string& partial,
                                                     std::string_view tag, std::string* why) {
    const std::string temporary = TemporaryName(name, tag);
    // Taking it by a rename first: of two writers, one gets it, and nothing is opened through
    // a link (renaming a link moves the link, which O_NOFOLLOW then refuses).
    if (::renameat2(dir.Fd(), partial.c_str(), dir.Fd(), temporary.c_str(), RENAME_NOREPLACE) !=
        0) {
        if (why) *why = Describe("cannot take", partial);
        return nullptr;
    }
    const int fd = ::openat(dir.Fd(), temporary.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::lseek(fd, 0, SEEK_END) != st.st_size) {
        if (why) *why = Describe("cannot continue", partial);
        if (fd >= 0) ::close(fd);
        ::unlinkat(dir.Fd(), temporary.c_str(), 0);
        return nullptr;
    }
    std::unique_ptr<ReplacingFile> file(
        new ReplacingFile(std::move(dir), std::move(name), tag, temporary, fd));
    file->written_ = static_cast<std::uint64_t>(st.st_size);
    return file;
}

std::optional<std::uint32_t> ReplacingFile::WrittenCrc() {
    if (!error_.empty() || committed_ || !WriteHeld()) return std::nullopt;
    std::vector<std::uint8_t> piece(kWritePiece);
    uLong crc = crc32(0, nullptr, 0);
    for (off_t at = 0; at < static_cast<off_t>(written_);) {
        const ssize_t n = ::pread(fd_, piece.data(), piece.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail("cannot read back");
            return std::nullopt;
        }
        crc = crc32(crc, piece.data(), static_cast<uInt>(n));
        at += n;
    }
    return static_cast<std::uint32_t>(crc);
}

bool ReplacingFile::Restart() {
    if (!error_.empty() || committed_) return false;
    held_.clear();
    written_ = 0;
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return Fail("cannot empty");
    return true;
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && !keep_as_.empty() && error_.empty() && written_ > 0 && WriteHeld() &&
        ::fsync(fd_) == 0 && ::close(std::exchange(fd_, -1)) == 0 &&
        ::renameat(dir_.Fd(), temporary_.c_str(), dir_.Fd(), keep_as_.c_str()) == 0)
        return;
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlinkat(dir_.Fd(), temporary_.c_str(), 0);
}

bool ReplacingFile::Fail(std::string_view step) {
    if (error_.empty()) error_ = Describe(step, temporary_);
    return false;
}

bool ReplacingFile::Write(std::span<const std::uint8_t> bytes) {
    if (!error_.empty() || committed_) return false;
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    written_ += bytes.size();
    return held_.size() < kWritePiece || WriteHeld();
}

bool ReplacingFile::WriteHeld() {
    std::size_t done = 0;
    while (done < held_.size()) {
        const ssize_t n = ::write(fd_, held_.data() + done, held_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail("cannot write");
        done += static_cast<std::size_t>(n);
    }
    held_.clear();
    return true;
}

bool ReplacingFile::Commit(std::optional<std::chrono::system_clock::time_point> modified) {
    if (!error_.empty() || committed_ || !WriteHeld()) return false;
    struct stat replaced {};
    if (::fstatat(dir_.Fd(), name_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(replaced.st_mode) && ::fchmod(fd_, replaced.st_mode & 0777) != 0)
        return Fail("cannot set the mode of");
    if (modified) {
        const auto since_epoch = modified->time_since_epoch();
        const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
        const timespec stamp{static_cast<time_t>(seconds.count()),
                             static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   since_epoch - seconds)
                                                   .count())};
        const timespec times[2] = {stamp, stamp};
        if (::futimens(fd_, times) != 0) return Fail("cannot stamp");
    }
    if (::fsync(fd_) != 0) return Fail("cannot flush");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail("cannot close");
    if (::renameat(dir_.Fd(), temporary_.c_str(), dir_.Fd(), name_.c_str()) != 0)
        return Fail("cannot rename");
    committed_ = true;
    RemovePartials(dir_, name_, tag_);
    // The rename is in place; a directory that cannot be flushed loses only durability.
    if (::fsync(dir_.Fd()) != 0) error_ = Describe("cannot flush the directory of", name_);
    return true;
}

}  // namespace hostfs
