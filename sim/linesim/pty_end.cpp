/*
 * Opens a pseudo-terminal pair, sets both sides raw and publishes the slave's path as a symlink.
 * The constructor stops at the first step that fails, closes what it had opened and throws with
 * errno's text. The destructor undoes the publishing before it closes the pair.
 */
#include "sim/linesim/pty_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace linesim {

namespace {

// Reads errno, so a caller must arrive with the failed call's value intact or set one itself.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void MakeRaw(int fd, const std::string& name) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) Fail("cannot read the settings of " + name);
    cfmakeraw(&t);
    if (tcsetattr(fd, TCSANOW, &t) != 0) Fail("cannot set raw mode on " + name);
}

// Gives an empty string when the link cannot be read, which matches no slave path. readlink adds
// no zero byte, hence the explicit length.
std::string ReadLink(const std::string& path) {
    std::vector<char> target(4096);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    return n < 0 ? std::string() : std::string(target.data(), static_cast<std::size_t>(n));
}

}  // namespace

PtyEnd::PtyEnd(std::string link) : link_(std::move(link)) {
    try {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0) Fail("cannot open a pseudo-terminal");
        if (grantpt(master_) != 0 || unlockpt(master_) != 0)
            Fail("cannot unlock the pseudo-terminal");
        char name[256];
        if (ptsname_r(master_, name, sizeof name) != 0) Fail("cannot name the pseudo-terminal");
        slave_path_ = name;
        slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) Fail("cannot open " + slave_path_);
        MakeRaw(slave_, slave_path_);
        MakeRaw(master_, slave_path_ + "'s master");

        struct stat st {};
        // lstat looks at the link itself, so a dangling symlink still counts as one to replace.
        if (lstat(link_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            Fail(link_ + " exists and is not a symlink");
        }
        // Publish atomically: a reader sees the old link or the new one, never none.
        const std::string temp = link_ + ".linesim-" + std::to_string(getpid());
        // A leftover of the same name would make symlink fail.
        unlink(temp.c_str());
        if (symlink(slave_path_.c_str(), temp.c_str()) != 0) Fail("cannot create " + temp);
        if (rename(temp.c_str(), link_.c_str()) != 0) {
            // unlink may overwrite errno, which Fail still needs.
            const int saved = errno;
            unlink(temp.c_str());
            errno = saved;
            Fail("cannot create " + link_);
        }
        linked_ = true;
    } catch (...) {
        // The destructor does not run when a constructor throws.
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
        throw;
    }
}

PtyEnd::~PtyEnd() {
    if (linked_ && ReadLink(link_) == slave_path_) unlink(link_.c_str());
    close(slave_);
    close(master_);
}

}  // namespace linesim
