// Starts pdcsim on a pseudo-terminal over a temporary root, for tests that talk to it through
// the real library: the emulator publishes its line as <root>/line and prints one ready line,
// which Start waits for with a deadline. Stop ends it with SIGTERM, Kill with SIGKILL (a PDC
// pulled from the line mid-transfer); the destructor stops it and removes the root.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef PDCSIM_PATH
#error "PDCSIM_PATH must name the pdcsim executable"
#endif

namespace caddis_test {

class PdcsimProcess {
public:
    PdcsimProcess() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pdcsim-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) temp_ = pattern;
    }
    ~PdcsimProcess() {
        Stop();
        std::error_code ec;
        if (!temp_.empty()) std::filesystem::remove_all(temp_, ec);
    }
    PdcsimProcess(const PdcsimProcess&) = delete;
    PdcsimProcess& operator=(const PdcsimProcess&) = delete;

    // The emulator's drives: Root()/C and Root()/D (fill them before Start, or after).
    std::filesystem::path Root() const { return temp_ / "pdc"; }
    // The symlink naming the emulator's line (what LINK_RT_COMn or LINK_RT_USB should name).
    std::filesystem::path Link() const { return temp_ / "line"; }
    const std::string& ReadyLine() const { return ready_line_; }

    // Starts pdcsim with these extra options and waits for its ready line. False when it did
    // not come within the deadline (the process is then killed).
    bool Start(const std::vector<std::string>& options = {},
               std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        if (temp_.empty() || pid_ > 0) return false;
        std::filesystem::create_directories(Root());
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        std::vector<std::string> args = {PDCSIM_PATH, "--root", Root().string(), "--pty",
                                         Link().string()};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_fd_ = out[0];
        if (pid_ < 0 || !ReadLine(deadline) || !std::filesystem::exists(Link())) {
            Kill();
            return false;
        }
        return true;
    }

    // SIGTERM and wait; returns the exit status (-1 if it had to be killed or was not running).
    int Stop(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        // The emulator's end closes its stdout: wait for that, then reap it.
        if (!WaitForEndOfOutput(deadline)) {
            Kill();
            return -1;
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        Forget();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        Forget();
    }

    bool Running() const { return pid_ > 0; }

private:
    bool ReadLine(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        char c = 0;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd waiting{stdout_fd_, POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
            if (::read(stdout_fd_, &c, 1) != 1) return false;
            if (c == '\n') return true;
            ready_line_ += c;
        }
    }

    bool WaitForEndOfOutput(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        char sink[256];
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd waiting{stdout_fd_, POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
            if (::read(stdout_fd_, sink, sizeof sink) <= 0) return true;
        }
    }

    void Forget() {
        pid_ = -1;
        if (stdout_fd_ >= 0) ::close(stdout_fd_);
        stdout_fd_ = -1;
    }

    std::filesystem::path temp_;
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string ready_line_;
};

}  // namespace caddis_test
