#include "sim/pdcsim/port.h"

#include "sim/pty/raw_mode.h"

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

namespace pdcsim {
namespace {

std::string Describe(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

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
