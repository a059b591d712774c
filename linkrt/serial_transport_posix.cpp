// Serial ports on POSIX: Asio opens and sets the port; the terminal is then put into raw mode
// through termios so that no byte of the binary protocol is translated or swallowed (Asio
// leaves echo, canonical input and signal characters as they were, which pseudo-terminals
// turn on by default).
#include "linkrt/serial_transport.h"

#include "link_rt/link_rt.h"

#include <asio.hpp>

#include <functional>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <termios.h>

namespace linkrt {
namespace {

using caddis::Failure;
using caddis::Result;

// The port could not be opened or set up, and why.
Failure PortFailure(std::string why) { return {LINK_RT_PORT_FAIL, std::move(why)}; }

class SerialTransport : public Transport {
public:
    SerialTransport() : port_(io_), timer_(io_), waker_(io_) {}
    ~SerialTransport() override { Close(); }

    Result<> Open(const std::string& path, const SerialSettings& s, int wake_fd) {
        if (wake_fd >= 0) {
            asio::error_code ignored;
            if (const int fd = ::fcntl(wake_fd, F_DUPFD_CLOEXEC, 0); fd >= 0)
                waker_.assign(fd, ignored);
        }
        // Opened here rather than by Asio: the descriptor must not leak into child processes,
        // and the port is ours alone while the link is open.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return PortFailure(path + ": " + std::strerror(errno));
        }
        asio::error_code ec;
        port_.assign(fd, ec);
        if (ec) {
            ::close(fd);
            return PortFailure(path + ": " + ec.message());
        }
        if (!TakeExclusively(fd)) {
            return PortFailure(path + ": in use by another program");
        }
        using base = asio::serial_port_base;
        const base::parity::type parity = s.parity == 1   ? base::parity::odd
                                          : s.parity == 2 ? base::parity::even
                                                          : base::parity::none;
        port_.set_option(base::baud_rate(s.baud), ec);
        if (!ec) port_.set_option(base::character_size(8), ec);
        if (!ec) port_.set_option(base::parity(parity), ec);
        if (!ec)
            port_.set_option(
                base::stop_bits(s.stop_bits == 2 ? base::stop_bits::two : base::stop_bits::one),
                ec);
        if (!ec) port_.set_option(base::flow_control(base::flow_control::none), ec);
        // The descriptor never blocks: the quick path above reads and writes it directly.
        const int flags = ::fcntl(port_.native_handle(), F_GETFL);
        if (!ec && (flags < 0 || ::fcntl(port_.native_handle(), F_SETFL, flags | O_NONBLOCK) < 0))
            ec = asio::error_code(errno, asio::system_category());
        if (ec || !MakeRaw()) {
            return PortFailure(path + ": cannot set up the port" + (ec ? ": " + ec.message() : ""));
        }
        DiscardInput();
        return {};
    }

    ExchangeResult Exchange(std::span<const std::uint8_t> out, std::span<std::uint8_t> into,
                            Clock::time_point deadline) override {
        // Whatever can be done without waiting is done at once: on a fast line most calls end
        // here, without setting up waits.
        ExchangeResult result = ExchangeReady(out, into);
        if (result.status != Status::kTimeout) return result;
        bool stop = false, broken = false, woken = false;
        std::function<void()> write_more = [&] {
            port_.async_write_some(
                asio::buffer(out.data() + result.written, out.size() - result.written),
                [&](const asio::error_code& ec, std::size_t n) {
                    result.written += n;
                    if (ec && ec != asio::error::operation_aborted)
                        broken = stop = true;
                    else if (result.written == out.size())
                        stop = true;
                    else if (!ec && !stop)
                        write_more();  // never a new write after the end
                });
        };
        if (!out.empty()) write_more();
        port_.async_read_some(asio::buffer(into.data(), into.size()),
                              [&](const asio::error_code& ec, std::size_t n) {
                                  result.read = n;
                                  if (ec && ec != asio::error::operation_aborted) broken = true;
                                  stop = true;
                              });
        timer_.expires_at(deadline);
        timer_.async_wait([&](const asio::error_code& ec) {
            if (!ec) stop = true;
        });
        if (waker_.is_open())
            waker_.async_wait(asio::posix::descriptor_base::wait_read,
                              [&](const asio::error_code& ec) {
                                  if (!ec) woken = stop = true;
                              });
        io_.restart();
        while (!stop && io_.run_one() > 0) {
        }
        // Cancel what is still pending and let its handlers run before the locals go; a write
        // that completed in part meanwhile starts no other.
        stop = true;
        asio::error_code ignored;
        port_.cancel(ignored);
        timer_.cancel();
        waker_.cancel(ignored);
        io_.run();
        result.Settle(broken, woken);
        return result;
    }

    ReadResult Read(std::span<std::uint8_t> into, Clock::time_point deadline) override {
        // Bytes already waiting are taken at once: no wait to set up, and a deadline that has
        // passed while the caller was busy never hides them.
        if (const auto ready = ReadyBytes(into); ready.status != Status::kTimeout) return ready;
        std::size_t count = 0;
        asio::error_code result;
        bool timed_out = false;
        port_.async_read_some(asio::buffer(into.data(), into.size()),
                              [&](const asio::error_code& ec, std::size_t n) {
                                  result = ec;
                                  count = n;
                                  timer_.cancel();
                              });
        RunUntil(deadline, timed_out);
        if (count > 0) return {Status::kData, count};
        if (timed_out) return {Status::kTimeout, 0};
        return {result ? Status::kBroken : Status::kTimeout, 0};
    }

    bool Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
        // Piece by piece rather than asio::async_write: a piece that completes as the deadline
        // cancels the wait must not start another that nothing cancels.
        std::size_t written = 0;
        bool failed = false, timed_out = false;
        std::function<void()> write_more = [&] {
            port_.async_write_some(asio::buffer(bytes.data() + written, bytes.size() - written),
                                   [&](const asio::error_code& ec, std::size_t n) {
                                       written += n;
                                       if (ec) failed = ec != asio::error::operation_aborted;
                                       if (ec || written == bytes.size())
                                           timer_.cancel();
                                       else if (!timed_out)
                                           write_more();
                                   });
        };
        if (!bytes.empty()) write_more();
        RunUntil(deadline, timed_out);
        return !failed && written == bytes.size();
    }

    void DiscardInput() override { ::tcflush(port_.native_handle(), TCIFLUSH); }
    void DiscardOutput() override { ::tcflush(port_.native_handle(), TCOFLUSH); }

    std::size_t OutputQueued() override {
        int queued = 0;
        return ::ioctl(port_.native_handle(), TIOCOUTQ, &queued) == 0 && queued > 0
                   ? static_cast<std::size_t>(queued)
                   : 0;
    }

    void Close() override {
        // A pseudo-terminal's other side may keep the terminal open after us: leave it open to
        // the next link.
        if (exclusive_) ::ioctl(port_.native_handle(), TIOCNXCL);
        exclusive_ = false;
        asio::error_code ignored;
        port_.close(ignored);
        waker_.close(ignored);
    }

private:
    // The descriptor is non-blocking (with VMIN 1, a read with nothing to give fails with
    // EAGAIN), so trying is cheaper than asking first: on a fast line data is almost always
    // there. A write that fails here is left to the waiting path, which reports it.
    ExchangeResult ExchangeReady(std::span<const std::uint8_t> out, std::span<std::uint8_t> into) {
        const int fd = port_.native_handle();
        ExchangeResult result{Status::kTimeout};
        if (!out.empty()) {
            const ssize_t n = ::write(fd, out.data(), out.size());
            if (n > 0) result.written = static_cast<std::size_t>(n);
        }
        const ssize_t n = ::read(fd, into.data(), into.size());
        if (n > 0)
            result.read = static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return {Status::kBroken};
        if (result.read > 0 || result.written > 0) result.status = Status::kData;
        return result;
    }

    ReadResult ReadyBytes(std::span<std::uint8_t> into) {
        pollfd p{port_.native_handle(), POLLIN, 0};
        if (::poll(&p, 1, 0) != 1) return {Status::kTimeout, 0};
        if (!(p.revents & POLLIN)) return {Status::kBroken, 0};  // hung up or failed
        asio::error_code ec;
        const std::size_t n = port_.read_some(asio::buffer(into.data(), into.size()), ec);
        if (n > 0) return {Status::kData, n};
        return {ec == asio::error::would_block || ec == asio::error::try_again ? Status::kTimeout
                                                                               : Status::kBroken,
                0};
    }

    // Runs the pending operation, cancelling it at the deadline.
    void RunUntil(Clock::time_point deadline, bool& timed_out) {
        timer_.expires_at(deadline);
        timer_.async_wait([&](const asio::error_code& ec) {
            if (!ec) {
                timed_out = true;
                asio::error_code ignored;
                port_.cancel(ignored);
            }
        });
        io_.restart();
        io_.run();
    }

    // TIOCEXCL turns away every later open of the terminal but root's; the lock turns away
    // any other link, root's included, that opens the same port.
    bool TakeExclusively(int fd) {
        exclusive_ = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ioctl(fd, TIOCEXCL) == 0;
        return exclusive_;
    }

    bool MakeRaw() {
        termios tio{};
        const int fd = port_.native_handle();
        if (::tcgetattr(fd, &tio) != 0) return false;
        const speed_t in = ::cfgetispeed(&tio), out = ::cfgetospeed(&tio);
        const tcflag_t keep = tio.c_cflag & (CSTOPB | PARENB | PARODD);
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD | keep;
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, in);
        ::cfsetospeed(&tio, out);
        return ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }

    asio::io_context io_;
    asio::serial_port port_;
    asio::steady_timer timer_;
    asio::posix::stream_descriptor waker_;  // a dup of the link's Waker
    bool exclusive_ = false;
};

}  // namespace

Result<std::unique_ptr<Transport>> OpenSerialPort(const std::string& path,
                                                  const SerialSettings& settings,
                                                  Waker::Native wake_fd) {
    auto port = std::make_unique<SerialTransport>();
    if (auto opened = port->Open(path, settings, wake_fd); !opened)
        return std::move(opened).Error();
    return std::unique_ptr<Transport>(std::move(port));
}

}  // namespace linkrt
