// A host directory held open by descriptor. Every name inside it is looked up relative to
// that descriptor, so a folder renamed or replaced by a link after it was opened cannot
// redirect what is written into it.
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

    int Fd() const { return fd_; }
    // The same directory on a descriptor of its own.
    Directory Duplicate() const;

private:
    explicit Directory(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace hostfs
