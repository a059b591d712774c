// A directory held by a handle that shares reading and writing but not deletion: while it is
// held, neither it nor a folder above it can be renamed or removed, so its path keeps naming it.
#include "hostfs/directory.h"

#include <windows.h>

#include <utility>

#include "hostfs/win_long_path.h"

namespace hostfs {
namespace {

// Opens path as a directory; with own_entry a link or junction there is opened as itself, and
// refused, rather than followed.
HANDLE OpenDirectory(const std::filesystem::path& path, bool own_entry) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (own_entry ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle =
        ::CreateFileW(win::ExtendedPath(path).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (own_entry && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        ::CloseHandle(handle);
        return nullptr;
    }
    return handle;
}

}  // namespace

Directory::Directory(void* handle, std::filesystem::path path)
    : handle_(handle), path_(std::move(path)) {}

std::optional<Directory> Directory::OpenRoot(const std::filesystem::path& root) {
    std::error_code ec;
    auto full = std::filesystem::absolute(root, ec);
    if (ec) return std::nullopt;
    // Links in the root's own path are the caller's choice: followed.
    HANDLE handle = OpenDirectory(full, false);
    if (!handle) return std::nullopt;
    return Directory(handle, std::move(full));
}

std::optional<Directory> Directory::OpenChild(const std::filesystem::path& name) const {
    // Only a plain name: "C:" or "\" would leave this directory.
    if (name.has_root_path()) return std::nullopt;
    auto path = path_ / name;
    HANDLE handle = OpenDirectory(path, true);
    if (!handle) return std::nullopt;
    return Directory(handle, std::move(path));
}

Directory::Directory(Directory&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        if (handle_) ::CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

Directory Directory::Duplicate() const {
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (!handle_ || !::DuplicateHandle(self, handle_, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        copy = nullptr;
    return Directory(copy, path_);
}

Directory::~Directory() {
    if (handle_) ::CloseHandle(handle_);
}

}  // namespace hostfs
