// Starts pdcsim on a pseudo-terminal over a temporary folder, for tests that talk to it through
// the real library: the emulator publishes its line as the symlink Link() and prints one ready
// line, which Start waits for with a deadline. Stop ends it with SIGTERM, Kill with SIGKILL (a PDC
// pulled from the line mid-transfer), Wait waits for it to end by itself; the destructor stops it
// and removes the folder.
// ServePort makes it serve an existing device (a linesim end) in place of its own pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/temp_root.h"

namespace caddis_test {

class PdcsimProcess {
public:
    PdcsimProcess() = default;
    ~PdcsimProcess() { Stop(); }
    PdcsimProcess(const PdcsimProcess&) = delete;
    PdcsimProcess& operator=(const PdcsimProcess&) = delete;

    // The emulator's drives: Root()/C and Root()/D (fill them before Start, or after).
    std::filesystem::path Root() const { return temp_.Path() / "pdc"; }
    // The symlink naming the emulator's line (what LINK_RT_COMn or LINK_RT_USB should name).
    std::filesystem::path Link() const { return temp_.Path() / "line"; }
    const std::string& ReadyLine() const { return ready_line_; }

    // Serves this device (e.g. one end of linesim) with --port from the next Start on.
    void ServePort(const std::string& device) { port_ = device; }
    // Runs it with --trace from the next Start on, its stderr appended to this file.
    void TraceTo(const std::filesystem::path& file) { trace_file_ = file; }

    // Starts pdcsim with these extra options and waits for its ready line. False when it did
    // not come within the deadline (the process is then killed).
    bool Start(const std::vector<std::string>& options = {},
               std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        if (pid_ > 0) return false;
        ready_line_.clear();
        std::filesystem::create_directories(Root());
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        std::vector<std::string> args = {BuildPath("PDCSIM_PATH"), "--root", Root().string()};
        if (port_.empty()) {
            args.insert(args.end(), {"--pty", Link().string()});
        } else {
            args.insert(args.end(), {"--port", port_});
        }
        if (!trace_file_.empty()) args.push_back("--trace");
        args.insert(args.end(), options.begin(), options.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            if (!trace_file_.empty()) {
                const int trace = ::open(trace_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                if (trace >= 0) ::dup2(trace, STDERR_FILENO);
            }
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_fd_ = out[0];
        if (pid_ < 0 || !ReadLine(deadline) ||
            (port_.empty() && !std::filesystem::exists(Link()))) {
            Kill();
            return false;
        }
        return true;
    }

    pid_t Pid() const { return pid_; }

    // Signals it (SIGTERM or SIGINT) and waits; returns the exit status (-1 if it had to be
    // killed or was not running).
    int Stop(int signal = SIGTERM, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        return Wait(deadline);
    }

    // Waits for it to end by itself; returns the exit status (-1 if it had to be killed when
    // the deadline passed, or ended by a signal).
    int Wait(std::chrono::milliseconds deadline) {
        if (pid_ <= 0) return -1;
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
    // Waits until the emulator's stdout has something to read (or has ended).
    bool WaitReadable(std::chrono::steady_clock::time_point until) const {
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd waiting{stdout_fd_, POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(left.count())) > 0) return true;
        }
    }

    bool ReadLine(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        char c = 0;
        while (WaitReadable(until) && ::read(stdout_fd_, &c, 1) == 1) {
            if (c == '\n') return true;
            ready_line_ += c;
        }
        return false;
    }

    bool WaitForEndOfOutput(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        char sink[256];
        while (WaitReadable(until))
            if (::read(stdout_fd_, sink, sizeof sink) <= 0) return true;
        return false;
    }

    void Forget() {
        pid_ = -1;
        if (stdout_fd_ >= 0) ::close(stdout_fd_);
        stdout_fd_ = -1;
    }

    TempRoot temp_;
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string ready_line_;
    std::string port_;
    std::filesystem::path trace_file_;
};

}  // namespace caddis_test
