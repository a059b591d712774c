// A host directory held open. Every name inside it is looked up relative to what is held, so a
// folder renamed or replaced by a link after it was opened cannot redirect what is written into
// it: on POSIX a descriptor the *at calls start from; on Windows a handle that does not share
// deletion, so the folder cannot be renamed or removed while held, and its full path.
#pragma once

#include <filesystem>
#include <optional>

namespace hostfs {

class Directory {
public:
    // Opens root (links in its own path are the caller's choice and are followed), then each
    // component of relative beneath it without following any link. Nothing when a component
    // is missing, is not a directory or is a link.
    static std::optional<Directory> Open(const std::filesystem::path& root,
                                         const std::filesystem::path& relative = {});

    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

#ifdef _WIN32
    void* Handle() const { return handle_; }
    const std::filesystem::path& Path() const { return path_; }
#else
    int Fd() const { return fd_; }
#endif
    // The same directory, held a second time.
    Directory Duplicate() const;

private:
    static std::optional<Directory> OpenRoot(const std::filesystem::path& root);
    // The directory called name in this one, unless it is a link.
    std::optional<Directory> OpenChild(const std::filesystem::path& name) const;

#ifdef _WIN32
    Directory(void* handle, std::filesystem::path path);
    void* handle_ = nullptr;
    std::filesystem::path path_;
#else
    explicit Directory(int fd) : fd_(fd) {}
    int fd_ = -1;
#endif
};

}  // namespace hostfs
