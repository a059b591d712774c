// A serial port where no device answers: a pseudo-terminal whose far end the test holds and
// reads, so it knows when a handshake is under way (the first HELLO's bytes have come) without
// a clock. What the host sends is read and dropped; nothing is ever written back.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace caddis_test {

class MutePort {
public:
    MutePort() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = ::ptsname(master_);
        // Held open here too, so that the far end never reads as hung up, before the link
        // opens the port or after it has closed it.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0) throw std::runtime_error("cannot open " + path_);
    }
    ~MutePort() {
        ::close(slave_);
        ::close(master_);
    }
    MutePort(const MutePort&) = delete;
    MutePort& operator=(const MutePort&) = delete;

    // The device path a link opens.
    const std::string& Path() const { return path_; }

    // Reads what the host sends until a HELLO frame's start has come (its sync bytes and
    // type, docs/protocol.md); false when none came by the deadline.
    bool WaitForHello(std::chrono::milliseconds most) {
        const std::uint8_t hello[] = {0xCA, 0xDD, 0x01};
        const auto until = std::chrono::steady_clock::now() + most;
        while (true) {
            for (std::size_t i = 0; i + sizeof hello <= seen_.size(); ++i)
                if (std::equal(std::begin(hello), std::end(hello), seen_.begin() + i)) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            std::uint8_t buffer[256];
            const auto n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) seen_.insert(seen_.end(), buffer, buffer + n);
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::vector<std::uint8_t> seen_;
};

}  // namespace caddis_test
