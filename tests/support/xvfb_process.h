// An X server of the test's own: Xvfb on a display number it chooses itself, which it tells
// through -displayfd once it takes connections (Start waits for that, with a deadline); the
// destructor ends it. And a display number where no X server is, for tests of one that cannot
// be reached.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace caddis_test {

class XvfbProcess {
public:
    XvfbProcess() = default;
    ~XvfbProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    XvfbProcess(const XvfbProcess&) = delete;
    XvfbProcess& operator=(const XvfbProcess&) = delete;

    // Starts Xvfb (from PATH) and waits until it says its display. False when it did not.
    bool Start(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0) return false;
        const std::string fd = std::to_string(told[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::fcntl(told[1], F_SETFD, 0);  // the one descriptor Xvfb keeps
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     "640x480x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(told[1]);
        const auto until = std::chrono::steady_clock::now() + deadline;
        std::string number;
        char c = 0;
        while (pid_ > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd waiting{told[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0 ||
                ::read(told[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(told[0]);
        if (c != '\n' || number.empty()) return false;
        display_ = ":" + number;
        return true;
    }

    // ":N", once started.
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A display where no X server listens: neither its socket nor its lock file is there.
inline std::string UnusedDisplay() {
    for (int n = 99;; ++n) {
        const std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock"))
            return ":" + number;
    }
}

}  // namespace caddis_test
