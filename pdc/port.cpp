#include "port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pdc {
namespace {

std::string Describe(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool MakeRaw(int fd, speed_t speed) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (speed != B0 && (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0))
        return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Puts a symlink to target at link in one step, replacing an older symlink there; anything
// else at link is someone's file and stays.
bool PublishLink(const std::filesystem::path& link, const std::string& target) {
    std::error_code ec;
    const auto existing = std::filesystem::symlink_status(link, ec);
    if (std::filesystem::exists(existing) && !std::filesystem::is_symlink(existing)) {
        errno = EEXIST;
        return false;
    }
    const auto temporary = link.string() + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) return false;
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Port> Port::OpenPty(const std::filesystem::path& link, std::string& error) {
    std::unique_ptr<Port> port(new Port);
    port->fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (port->fd_ < 0) return error = Describe("posix_openpt"), nullptr;
    if (::grantpt(port->fd_) != 0 || ::unlockpt(port->fd_) != 0)
        return error = Describe("grantpt/unlockpt"), nullptr;
    const char* slave = ::ptsname(port->fd_);
    if (!slave) return error = Describe("ptsname"), nullptr;
    port->device_path_ = slave;
    port->slave_fd_ = ::open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (port->slave_fd_ < 0) return error = Describe(slave), nullptr;
    if (!MakeRaw(port->slave_fd_, B115200)) return error = Describe("raw mode"), nullptr;
    if (!link.empty()) {
        if (!PublishLink(link, port->device_path_))
            return error = Describe(("symlink " + link.string()).c_str()), nullptr;
        port->link_ = link;
    }
    return port;
}

std::unique_ptr<Port> Port::OpenSerial(const std::string& device, std::string& error) {
    std::unique_ptr<Port> port(new Port);
    port->fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (port->fd_ < 0) return error = Describe(device.c_str()), nullptr;
    if (!MakeRaw(port->fd_, B115200)) return error = Describe("serial settings"), nullptr;
    ::tcflush(port->fd_, TCIOFLUSH);
    port->device_path_ = device;
    return port;
}

Port::~Port() {
    if (!link_.empty()) {
        // Only our own link goes: another emulator may have taken the name since.
        std::error_code ec;
        if (std::filesystem::read_symlink(link_, ec) == device_path_) ::unlink(link_.c_str());
    }
    if (slave_fd_ >= 0) ::close(slave_fd_);
    if (fd_ >= 0) ::close(fd_);
}

long Port::ReadSome(std::span<std::uint8_t> bytes) {
    const auto got = ::read(fd_, bytes.data(), bytes.size());
    // With VMIN 1 on a non-blocking terminal, "nothing yet" is EAGAIN; end of file is a line
    // that has hung up, and a hung-up terminal never carries bytes again.
    if (got == 0 && !bytes.empty()) return failure_ = "the line has hung up", -1;
    if (got >= 0) return got;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    failure_ = std::strerror(errno);
    return -1;
}

long Port::WriteSome(std::span<const std::uint8_t> bytes) {
    const auto put = ::write(fd_, bytes.data(), bytes.size());
    if (put >= 0) return put;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

void Port::DropUnreadOutput() {
    if (slave_fd_ >= 0) ::tcflush(slave_fd_, TCIFLUSH);
}

}  // namespace pdc
