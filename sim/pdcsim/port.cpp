#include "sim/pdcsim/port.h"

#include "sim/pty/raw_mode.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pdcsim {
namespace {

std::string Describe(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The terminal's name for a line rate; B0 for a rate it does not know.
speed_t SpeedFor(unsigned baud) {
    switch (baud) {
        case 110: return B110;
        case 150: return B150;
        case 200: return B200;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 1800: return B1800;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return B0;
    }
}

}  // namespace

std::unique_ptr<Port> Port::OpenPty(const std::filesystem::path& link, std::string& error) {
    std::unique_ptr<Port> port(new Port);
    port->pty_ = sim::Pty::Open(link, error);
    if (!port->pty_) return nullptr;
    port->device_path_ = port->pty_->SlavePath();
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
    if (!sim::MakeRaw(port->fd_, speed)) return error = Describe("serial settings"), nullptr;
    ::tcflush(port->fd_, TCIOFLUSH);
    port->device_path_ = device;
    return port;
}

Port::~Port() {
    if (fd_ >= 0) ::close(fd_);
}

long Port::ReadSome(std::span<std::uint8_t> bytes) {
    const auto got = ::read(Fd(), bytes.data(), bytes.size());
    // With VMIN 1 on a non-blocking terminal, "nothing yet" is EAGAIN; end of file is a line
    // that has hung up, and a hung-up terminal never carries bytes again.
    if (got == 0 && !bytes.empty()) return failure_ = "the line has hung up", -1;
    if (got >= 0) return got;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    failure_ = std::strerror(errno);
    return -1;
}

long Port::WriteSome(std::span<const std::uint8_t> bytes) {
    const auto put = ::write(Fd(), bytes.data(), bytes.size());
    if (put >= 0) return put;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

void Port::DropUnreadOutput() {
    if (pty_)
        ::tcflush(pty_->Slave(), TCIFLUSH);
    else
        ::tcflush(fd_, TCOFLUSH);
}

std::size_t Port::OutputQueued() const {
    int queued = 0;
    return ::ioctl(Fd(), TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued)
                                                               : 0;
}

}  // namespace pdcsim
