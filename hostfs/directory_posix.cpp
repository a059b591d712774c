// A directory held by descriptor; children opened with openat so that nothing above them is
// looked up again.
#include "hostfs/directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace hostfs {

std::optional<Directory> Directory::OpenRoot(const std::filesystem::path& root) {
    // Wrapped before the check: a failed open holds -1, which the destructor leaves alone.
    Directory dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd_ < 0) return std::nullopt;
    return dir;
}

std::optional<Directory> Directory::OpenChild(const std::filesystem::path& name) const {
    // O_NOFOLLOW guards only the last component of a path, so name must be a single one, as Open
    // passes it.
    Directory child(::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.fd_ < 0) return std::nullopt;
    return child;
}

// The source is left with -1, so the descriptor is closed once.
Directory::Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// If fcntl fails, the copy holds -1, which shows only through Fd().
Directory Directory::Duplicate() const { return Directory(::fcntl(fd_, F_DUPFD_CLOEXEC, 0)); }

Directory::~Directory() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace hostfs
