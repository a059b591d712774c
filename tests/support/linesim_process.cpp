/*
 * Starts a child program with its standard output on a pipe, and drives raw terminal ports with a
 * deadline on each wait. The constructor returns only once the child has printed its first line,
 * so the links can be opened after it. The child's pid and the pipe's read end are the state the
 * process methods share: a pid of -1 means there is nothing left to signal or reap. Pump moves
 * several transfers at once from one thread, which works because the ports are non-blocking.
 */
#include "tests/support/linesim_process.h"
#include "tests/support/build_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace caddis_test {

namespace {

using Clock = std::chrono::steady_clock;

// Time left as a timeout for poll, rounded up. The cast drops the fraction, so 0.4 ms left would
// become 0 and the callers' loops would spin without sleeping; with the 1 added, poll sleeps up to
// 1 ms. A deadline passed by a millisecond or more gives 0.
int MillisLeft(Deadline deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left) + 1;
}

// Reads one line from a pipe within the deadline.
std::string ReadLine(int fd, Deadline deadline) {
    std::string line;
    // One byte per read, so that nothing after the newline is taken from the pipe: WaitExit hands
    // out that remainder later.
    char c;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, MillisLeft(deadline)) <= 0) continue;
        // End of file, as when the child exits early, ends the wait at once, and the exception
        // carries the part of the line that came.
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    throw std::runtime_error("linesim printed no ready line in time; got: " + line);
}

}  // namespace

Deadline In(std::chrono::milliseconds ms) { return Clock::now() + ms; }

LinesimProcess::LinesimProcess(const TempRoot& dir, const std::vector<std::string>& args)
    : link_a_((dir.Path() / "a").string()), link_b_((dir.Path() / "b").string()) {
    std::vector<std::string> all = {BuildPath("LINESIM_PATH"), "--a", link_a_, "--b", link_b_};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of all, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the duplicate made on its standard
    // output does not inherit the flag and stays open.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    const int rc = posix_spawn(&pid_, all.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its copy of the write end, otherwise reads from the pipe would never see
    // end of file after the child exits.
    close(pipe_fds[1]);
    stdout_fd_ = pipe_fds[0];
    if (rc != 0) {
        // Kill is no use here: after a failed spawn the pid has no defined value, so only the pipe
        // is closed.
        close(stdout_fd_);
        throw std::runtime_error("cannot start " + all.front());
    }
    try {
        ready_line_ = ReadLine(stdout_fd_, In(std::chrono::seconds(5)));
    } catch (...) {
        Kill();  // the destructor does not run for a constructor that throws
        throw;
    }
}

LinesimProcess::~LinesimProcess() { Kill(); }

void LinesimProcess::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this wait is short, and it keeps the child from staying
        // behind as a zombie.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (stdout_fd_ >= 0) close(stdout_fd_);
    stdout_fd_ = -1;
}

// Only while it runs: kill(-1, sig) would signal every process this user may signal.
void LinesimProcess::Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

int LinesimProcess::WaitExit(Deadline deadline, std::string* rest_of_stdout) {
    int status = 0;
    // With WNOHANG a result of 0 means the child is still running. On a timeout the pid is kept,
    // so the destructor can still kill and reap it.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(5));  // no exit notification to wait on
    }
    // The child is reaped and the system may reuse its pid, so Signal and Kill must not use the
    // number again.
    pid_ = -1;
    if (rest_of_stdout) {
        char buffer[4096];
        ssize_t n;
        // Reads up to end of file, which comes once no process holds the write end any more.
        while ((n = read(stdout_fd_, buffer, sizeof buffer)) > 0)
            rest_of_stdout->append(buffer, static_cast<size_t>(n));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long LinesimProcess::CpuTicks() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold spaces): state is field 3, utime 14, stime 15.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // The text now starts at field 3, so i is the field's number in the whole line: in "12 (a b) S
    // 1 ..." the S is read with i = 3.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

Port::Port(const std::string& path) {
    // O_NOCTTY keeps the port from becoming the test's controlling terminal. WriteAll and Pump
    // count on O_NONBLOCK: a write to a full line must return, not wait.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    termios t{};
    tcgetattr(fd_, &t);
    // Raw mode turns off echo, line editing and character translation, so binary data passes
    // unchanged.
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
}

Port::~Port() { close(fd_); }

void Port::WriteAll(const Bytes& data, Deadline deadline) {
    std::size_t done = 0;
    while (done < data.size() && Clock::now() < deadline) {
        const ssize_t n = write(fd_, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            // The line took nothing, so wait for room, at most until the deadline; a partial write
            // goes straight on with the rest.
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, MillisLeft(deadline));
        }
    }
    if (done < data.size()) throw std::runtime_error("write did not finish in time");
}

Bytes Port::Read(std::size_t n, Deadline deadline) {
    Bytes out;
    std::uint8_t buffer[4096];
    while (out.size() < n && Clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, MillisLeft(deadline)) <= 0) continue;
        // Never asks for more than is still missing: with n = 10 and 7 bytes here it reads at most
        // 3, and later bytes stay in the port for the next call.
        const ssize_t got = read(fd_, buffer, std::min(sizeof buffer, n - out.size()));
        if (got > 0) out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

// Each round rebuilds the poll set, sleeps until some port is ready, then tries every transfer.
bool Pump(const std::vector<Transfer*>& transfers, Deadline deadline) {
    std::uint8_t buffer[65536];
    for (;;) {
        std::vector<pollfd> fds;
        bool all_done = true;
        for (Transfer* t : transfers) {
            all_done = all_done && t->Done();
            // Asks for room only while there is something to send; a writable port would otherwise
            // end each poll at once.
            if (t->written < t->sent.size()) fds.push_back({t->from->fd(), POLLOUT, 0});
            if (!t->Done()) fds.push_back({t->to->fd(), POLLIN, 0});
        }
        // Checked before the deadline, so transfers that finish in the last round still count as
        // done.
        if (all_done) return true;
        if (Clock::now() >= deadline) return false;
        poll(fds.data(), fds.size(), MillisLeft(deadline));
        for (Transfer* t : transfers) {
            if (t->written < t->sent.size()) {
                // Tried without looking at what poll reported: on a port that is not ready the
                // call fails at once and the counts stay as they are.
                const ssize_t n =
                    write(t->from->fd(), t->sent.data() + t->written, t->sent.size() - t->written);
                if (n > 0) t->written += static_cast<std::size_t>(n);
            }
            const ssize_t n = read(t->to->fd(), buffer, sizeof buffer);
            if (n > 0) {
                const auto now = Clock::now();
                t->received.insert(t->received.end(), buffer, buffer + n);
                // Only the first read with data sets these, so received.size() - first_count bytes
                // came after first_arrival and up to last_arrival.
                if (t->first_count == 0) {
                    t->first_arrival = now;
                    t->first_count = t->received.size();
                }
                t->last_arrival = now;
            }
        }
    }
}

}  // namespace caddis_test
