#include "directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace hostfs {

std::optional<Directory> Directory::Open(const std::filesystem::path& root,
                                         const std::filesystem::path& relative) {
    Directory dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd_ < 0) return std::nullopt;
    for (const auto& part : relative) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        Directory child(
            ::openat(dir.fd_, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.fd_ < 0) return std::nullopt;
        dir = std::move(child);
    }
    return dir;
}

Directory::Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Directory Directory::Duplicate() const { return Directory(::fcntl(fd_, F_DUPFD_CLOEXEC, 0)); }

Directory::~Directory() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace hostfs
