#include "pdc/port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "protocol/baud.h"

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

// The terminal's names for the rates of proto::kBaudRates, in their order.
constexpr speed_t kSpeeds[] = {B110,   B150,    B200,    B300,    B600,   B1200,
                               B1800,  B2400,   B4800,   B9600,   B19200, B38400,
                               B57600, B115200, B230400, B460800, B921600};
static_assert(std::size(kSpeeds) == std::size(proto::kBaudRates));

// The terminal's name for a line rate; B0 for a rate the link does not know.
speed_t SpeedFor(unsigned baud) {
    const auto* at = std::find(std::begin(proto::kBaudRates), std::end(proto::kBaudRates), baud);
    return at == std::end(proto::kBaudRates) ? B0 : kSpeeds[at - std::begin(proto::kBaudRates)];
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

std::unique_ptr<Port> Port::OpenSerial(const std::string& device, unsigned baud,
                                       std::string& error) {
    const speed_t speed = SpeedFor(baud);
    if (speed == B0) return error = "no such line rate: " + std::to_string(baud), nullptr;
    std::unique_ptr<Port> port(new Port);
    // Ours alone, and not passed on to programs the emulator might start.
    port->fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port->fd_ < 0) return error = Describe(device.c_str()), nullptr;
    // A lock rather than TIOCEXCL: it goes with the process, so an emulator that was killed
    // leaves no mark on a line that outlives it (a linesim end is opened again).
    if (::flock(port->fd_, LOCK_EX | LOCK_NB) != 0)
        return error = device + ": in use by another program", nullptr;
    if (!MakeRaw(port->fd_, speed)) return error = Describe("serial settings"), nullptr;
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
    if (slave_fd_ >= 0)
        ::tcflush(slave_fd_, TCIFLUSH);
    else
        ::tcflush(fd_, TCOFLUSH);
}

std::size_t Port::OutputQueued() const {
    int queued = 0;
    return ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued)
                                                              : 0;
}

}  // namespace pdc
