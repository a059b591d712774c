/*
 * Runs a program as a child whose standard streams are pipes or pseudo-terminals, and collects
 * what it prints. The constructor opens the descriptors, forks and writes the input; Wait then
 * calls Drain in a loop, which adds output to result_ until stdout has ended and the child is
 * reaped, or the deadline passes. A descriptor field of -1 means closed or not in use, and a pid_
 * of -1 means that there is no child left to signal or reap.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace caddis_test {
namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal pair: the master stays here, the slave's name goes to the child.
int OpenTerminal(std::string& slave_name) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slave_name = ::ptsname(master);
    return master;
}

// Makes one read of at most 4096 bytes. True means that the descriptor is still open, even if
// nothing was read because of EAGAIN or EINTR; false means that it was closed here and the
// caller's fd is now -1.
bool ReadSome(int& fd, std::string& into) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    ::close(fd);  // its end: EOF, or EIO on a terminal whose slave closed
    fd = -1;
    return false;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
    int out[2], err[2] = {-1, -1}, in[2];
    std::string err_terminal, in_terminal;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    if (options.stderr_terminal) {
        err_fd_ = OpenTerminal(err_terminal);
    } else if (::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    if (options.stdin_terminal) in_terminal_fd_ = OpenTerminal(in_terminal);

    // The environment is made here: between fork and exec only async-signal-safe calls.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        // An inherited variable that the options name is dropped here, whether it gets a new value
        // or none; the next loop adds back those with a value. The "=" in the comparison keeps
        // PATH from also matching PATH_INFO.
        const auto changed = [&](const auto& change) {
            return variable.starts_with(change.first + "=");
        };
        if (std::none_of(options.environment.begin(), options.environment.end(), changed))
            environment.push_back(variable);
    }
    for (const auto& [name, value] : options.environment)
        if (value) environment.push_back(name + "=" + *value);
    // envp and args only point into the strings of environment and argv. environment must be
    // complete by now: adding to it later could move its strings and leave these pointers
    // dangling.
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();  // its own session: the terminals here are none of the test's
        // After setsid the child has no controlling terminal, so on Linux this open, without
        // O_NOCTTY, makes the stdin terminal the controlling one. The stderr terminal is opened
        // with O_NOCTTY so that it does not take that place.
        if (options.stdin_terminal) {
            const int t = ::open(in_terminal.c_str(), O_RDWR);
            ::dup2(t, STDIN_FILENO);
        } else {
            ::dup2(in[0], STDIN_FILENO);
        }
        ::dup2(out[1], STDOUT_FILENO);
        if (options.stderr_terminal) {
            const int t = ::open(err_terminal.c_str(), O_RDWR | O_NOCTTY);
            ::dup2(t, STDERR_FILENO);
        } else {
            ::dup2(err[1], STDERR_FILENO);
        }
        // An ignored signal stays ignored across exec, so without this a test run with SIGINT
        // ignored would start a child that Signal(SIGINT) cannot interrupt.
        signal(SIGINT, SIG_DFL);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    out_fd_ = out[0];
    // The parent's write ends have to be closed, stdout's above and stderr's here: a pipe reaches
    // EOF only when its last writer is gone.
    if (!options.stderr_terminal) {
        ::close(err[1]);
        err_fd_ = err[0];
    }
    if (options.stdin_terminal) {
        if (!options.input.empty())
            (void)!::write(in_terminal_fd_, options.input.data(), options.input.size());
    } else if (!options.input.empty()) {
        (void)!::write(in[1], options.input.data(), options.input.size());
    }
    ::close(in[1]);
    ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

// pid_ is still positive only if Wait did not finish the child; waitpid after the kill leaves no
// zombie behind.
Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_fd_, err_fd_, in_terminal_fd_})
        if (fd >= 0) ::close(fd);
}

void Child::Signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

// poll skips negative descriptors, so a stream that has ended needs no special case. Any revents
// leads to a read, since POLLHUP may come without POLLIN and the read is what finds the end.
void Child::Drain(int timeout_ms) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) return;
    if (out_fd_ >= 0 && fds[0].revents) ReadSome(out_fd_, result_.out);
    if (err_fd_ >= 0 && fds[1].revents) ReadSome(err_fd_, result_.err);
}

ChildResult Child::Wait(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    int status = 0;
    bool ended = false;
    while (Clock::now() < until) {
        Drain(20);
        // ended keeps a reaped child from being waited for again. The loop goes on after the exit,
        // because output may still be in the pipe.
        if (!ended && ::waitpid(pid_, &status, WNOHANG) == pid_) ended = true;
        if (ended && out_fd_ < 0) {
            // What is still in the stderr pipe or terminal is read out.
            while (err_fd_ >= 0) {
                // stdout's end is what finishes the wait; stderr is read only until it has been
                // quiet for 100 ms, so a descendant that holds it open and silent cannot stall the
                // test.
                pollfd p{err_fd_, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0 || !ReadSome(err_fd_, result_.err)) break;
            }
            break;
        }
    }
    if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        ADD_FAILURE() << "the child did not end in time; killed";
        result_.exit = -1;
    } else {
        // A failed exec shows up here as exit code 127, from the child's _exit.
        result_.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_ = -1;
    return result_;
}

}  // namespace caddis_test
