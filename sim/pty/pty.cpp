#include "sim/pty/pty.h"

#include "sim/pty/raw_mode.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {
namespace {

std::string Describe(const std::string& what) { return what + ": " + std::strerror(errno); }

// Puts a symlink to target at link in one step, replacing an older symlink there; anything
// else at link is someone's file and stays. A reader sees the old link or the new one, never
// none.
bool PublishLink(const std::filesystem::path& link, const std::string& target) {
    std::error_code ec;
    const auto existing = std::filesystem::symlink_status(link, ec);
    if (std::filesystem::exists(existing) && !std::filesystem::is_symlink(existing)) {
        errno = EEXIST;
        return false;
    }
    const auto temporary = link.string() + "." + std::to_string(::getpid()) + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) return false;
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Pty> Pty::Open(const std::filesystem::path& link, std::string& error) {
    std::unique_ptr<Pty> pty(new Pty);
    pty->master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty->master_ < 0) return error = Describe("posix_openpt"), nullptr;
    if (::grantpt(pty->master_) != 0 || ::unlockpt(pty->master_) != 0)
        return error = Describe("grantpt/unlockpt"), nullptr;
    char name[256];
    if (::ptsname_r(pty->master_, name, sizeof name) != 0)
        return error = Describe("ptsname"), nullptr;
    pty->slave_path_ = name;
    pty->slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty->slave_ < 0) return error = Describe(pty->slave_path_), nullptr;
    if (!MakeRaw(pty->slave_, B115200) || !MakeRaw(pty->master_, B115200))
        return error = Describe("raw mode on " + pty->slave_path_), nullptr;
    if (!link.empty()) {
        if (!PublishLink(link, pty->slave_path_))
            return error = Describe("symlink " + link.string()), nullptr;
        pty->link_ = link;
    }
    return pty;
}

Pty::~Pty() {
    if (!link_.empty()) {
        // Only our own link goes: another simulator may have taken the name since.
        std::error_code ec;
        if (std::filesystem::read_symlink(link_, ec) == slave_path_) ::unlink(link_.c_str());
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

}  // namespace sim
