// The platform calls of native_file.h on POSIX: everything relative to the directory's
// descriptor (the *at calls), links never followed (O_NOFOLLOW, AT_SYMLINK_NOFOLLOW).
#include "hostfs/native_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace hostfs::native {
namespace {

// The failure errno tells of.
Failure Errno() { return {errno, std::strerror(errno)}; }

// A call's result from the system call's own: success or errno's failure.
Result<> Checked(bool ok) {
    if (ok) return {};
    return Errno();
}

}  // namespace

// The source is left at -1, so its destructor closes nothing and the descriptor keeps one owner.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-assignment would close the descriptor that it is about to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

bool File::IsOpen() const { return fd_ >= 0; }

// Loops because write may take fewer bytes than asked: of 10 bytes it may take 4, and the next
// call then offers the 6 that start at bytes + 4. With size 0 the loop never runs and the result
// is success.
Result<> File::Write(const std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, bytes + done, size - done);
        // A signal that arrives before anything was written is no failure; the same piece is
        // offered again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Errno();
        // Taking 0 bytes without an error would keep this loop going for ever, so it ends as a
        // full disk.
        if (n == 0) return Failure{ENOSPC, "the file takes no more bytes"};
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// pread leaves the file's place alone, so a Write after it goes on where the last one stopped. The
// count may be less than size before the end too, so a caller that needs everything has to ask
// again from at plus the count.
Result<std::size_t> File::ReadAt(std::uint64_t at, std::uint8_t* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::pread(fd_, into, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Errno();
        return static_cast<std::size_t>(n);
    }
}

Result<> File::Empty() {
    // Cutting the file does not move its place; without the seek the next Write would land at the
    // old offset and leave a gap of zeros before it.
    return Checked(::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0);
}

Result<> File::Stamp(std::chrono::system_clock::time_point modified) {
    const auto since_epoch = modified.time_since_epoch();
    // floor, not a plain cast, keeps the nanoseconds from going negative for times before 1970:
    // -0.25 s becomes -1 s and 750000000 ns, where truncation would give 0 s and -250000000 ns,
    // which futimens refuses.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const timespec stamp{
        static_cast<time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count())};
    const timespec times[2] = {stamp, stamp};
    return Checked(::futimens(fd_, times) == 0);
}

Result<> File::Reveal() { return {}; }

Result<> File::Flush() { return Checked(::fsync(fd_) == 0); }

// The descriptor is given up before the result is known, so the destructor cannot close the same
// number again after it has gone to another file.
Result<> File::Close() { return Checked(::close(std::exchange(fd_, -1)) == 0); }

Result<File> CreateNew(const Directory& dir, const std::string& name) {
    // O_EXCL makes the test for the name and the creation one step. The umask takes its bits from
    // 0666, which leaves 0644 with a umask of 022.
    File file(::openat(dir.Fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0666));
    if (!file.IsOpen()) return Errno();
    return file;
}

bool NameTaken(const Failure& failure) { return failure.code == EEXIST; }

Result<Continuing> OpenToContinue(const Directory& dir, const std::string& name) {
    // O_NONBLOCK: a FIFO planted at the name must not hold the open up.
    File file(
        ::openat(dir.Fd(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    // When the open failed, fstat is not called, so errno is still that of openat.
    if (!file.IsOpen() || ::fstat(file.fd_, &st) != 0) return Errno();
    // Asked of the open file, so nothing can be swapped in after the question: a second name
    // would carry what is written into a file elsewhere, and another user's file would become
    // the final file, still theirs to change.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid())
        return Failure{EPERM, std::strerror(EPERM)};
    // O_NONBLOCK was wanted for the open alone; now that this is known to be a regular file, the
    // flag goes and the others stay.
    const int flags = ::fcntl(file.fd_, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Errno();
    if (::lseek(file.fd_, 0, SEEK_END) != st.st_size) return Errno();
    return Continuing{std::move(file), static_cast<std::uint64_t>(st.st_size)};
}

Result<> TakeModeOf(const Directory& dir, const std::string& name, File& file) {
    struct stat replaced {};
    // A failed lookup or an entry that is no regular file counts as success, and file keeps the
    // mode it has. The mask 0777 leaves out the setuid, setgid and sticky bits, and fchmod, unlike
    // the open, is not subject to the umask.
    return Checked(::fstatat(dir.Fd(), name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) != 0 ||
                   !S_ISREG(replaced.st_mode) || ::fchmod(file.fd_, replaced.st_mode & 0777) == 0);
}

Result<> RenameReplacing(const Directory& dir, const std::string& from, const std::string& to) {
    return Checked(::renameat(dir.Fd(), from.c_str(), dir.Fd(), to.c_str()) == 0);
}

Result<> RenameNotReplacing(const Directory& dir, const std::string& from, const std::string& to) {
    // The kernel tests for the target and renames in one step, so no other process can take the
    // name in between; a taken name fails with EEXIST, and from stays where it was.
    return Checked(::renameat2(dir.Fd(), from.c_str(), dir.Fd(), to.c_str(), RENAME_NOREPLACE) ==
                   0);
}

Result<> Remove(const Directory& dir, const std::string& name) {
    // With flags of 0 unlinkat refuses a directory.
    return Checked(::unlinkat(dir.Fd(), name.c_str(), 0) == 0);
}

// Flushing a file does not cover its entry in the directory, so a rename needs this to last
// through a power cut.
Result<> FlushNames(const Directory& dir) { return Checked(::fsync(dir.Fd()) == 0); }

std::optional<Status> StatusOf(const Directory& dir, const std::string& name) {
    struct stat st {};
    // Any failed lookup gives nothing, not just a missing name.
    if (::fstatat(dir.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    const Kind kind = S_ISREG(st.st_mode)   ? Kind::File
                      : S_ISDIR(st.st_mode) ? Kind::Directory
                                            : Kind::Other;
    return Status{kind, std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec)};
}

std::vector<std::string> Names(const Directory& dir) {
    std::vector<std::string> names;
    // A descriptor of its own: closedir closes what fdopendir was given.
    const int fd = ::openat(dir.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened gives an empty list, the same as one with no entries.
    if (fd < 0) return names;
    DIR* stream = ::fdopendir(fd);
    // When fdopendir fails it has not taken fd over, so fd must be closed here.
    if (!stream) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(stream);
    return names;
}

long CurrentProcess() { return static_cast<long>(::getpid()); }

// Signal 0 sends nothing and only asks whether pid could be signalled. EPERM means that the
// process exists but is another user's, so ESRCH alone counts as ended.
bool ProcessHasEnded(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace hostfs::native
