// The few calls on files, names and processes that differ between POSIX and Windows, so that
// what ReplacingFile and the temporary names do with them is written once. Names are UTF-8 and
// always relative to a Directory; none of these follows a link at that name. A failure's code
// is the system's own error number (errno, or GetLastError() on Windows), its why the
// system's text for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failure/failure.h"
#include "hostfs/directory.h"

namespace hostfs::native {

using caddis::Failure;
using caddis::Result;

struct Continuing;

// An open file, closed when it goes.
class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool IsOpen() const;
    // All of bytes, at the current place.
    Result<> Write(const std::uint8_t* bytes, std::size_t size);
    // Up to size bytes from at: how many, 0 at the end.
    Result<std::size_t> ReadAt(std::uint64_t at, std::uint8_t* into, std::size_t size);
    // Cuts the file to nothing and writes from its start again.
    Result<> Empty();
    // Sets the time of change (and of access) to modified.
    Result<> Stamp(std::chrono::system_clock::time_point modified);
    // Lets listings show the file, which is to take its final name: on Windows the hidden
    // attribute CreateNew gave it goes; on POSIX a name alone hides a file, so nothing changes.
    Result<> Reveal();
    // Waits until what was written is on the disk.
    Result<> Flush();
    // A failure when the close itself reports one; the file is closed either way.
    Result<> Close();

private:
    friend Result<File> CreateNew(const Directory&, const std::string&);
    friend Result<Continuing> OpenToContinue(const Directory&, const std::string&);
    friend Result<> TakeModeOf(const Directory&, const std::string&, File&);
#ifdef _WIN32
    explicit File(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
#else
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
#endif
};

// Creates name for writing only when nothing at all (not even a link) has it; NameTaken says
// whether that was why it failed. What it makes is a temporary: on Windows it is hidden, as its
// name hides it on POSIX, until File::Reveal.
Result<File> CreateNew(const Directory& dir, const std::string& name);
bool NameTaken(const Failure& failure);
// A file opened to be written on, placed at its end, and its length.
struct Continuing {
    File file;
    std::uint64_t size = 0;
};
// Opens the regular file name for reading and writing, placed at its end. Only a file that is
// ours alone opens: one link, and on POSIX owned by the user we run as.
Result<Continuing> OpenToContinue(const Directory& dir, const std::string& name);
// Gives file the permissions of the regular file name, when there is one.
Result<> TakeModeOf(const Directory& dir, const std::string& name, File& file);

// Moves from to to, replacing what is there (a link there goes, not what it points to).
Result<> RenameReplacing(const Directory& dir, const std::string& from, const std::string& to);
// Moves from to to only when nothing has that name: of two takers, one succeeds.
Result<> RenameNotReplacing(const Directory& dir, const std::string& from, const std::string& to);
// Removes the entry name, not a directory; a link goes, never what it points to.
Result<> Remove(const Directory& dir, const std::string& name);
// Waits until the names changed in dir are on the disk.
Result<> FlushNames(const Directory& dir);

enum class Kind { File, Directory, Other };
struct Status {
    Kind kind = Kind::Other;
    std::chrono::system_clock::time_point modified;  // to the second
};
// What the entry name itself is (never what a link points to); nothing when it is missing.
std::optional<Status> StatusOf(const Directory& dir, const std::string& name);
// The names in dir, "." and ".." aside.
std::vector<std::string> Names(const Directory& dir);

long CurrentProcess();
// True only when no process has that id any more: one we may not look at counts as running.
bool ProcessHasEnded(long pid);

}  // namespace hostfs::native
