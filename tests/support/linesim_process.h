// linesim as a child process, and a program's side of its line (a raw port): for linesim's own
// tests and for the tests that run the library over a faulty line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"

namespace caddis_test {

using Bytes = std::vector<std::uint8_t>;
using Deadline = std::chrono::steady_clock::time_point;

Deadline In(std::chrono::milliseconds ms);

class LinesimProcess {
public:
    // Starts linesim with --a DIR/a --b DIR/b and `args`, and waits for its ready line.
    LinesimProcess(const TempRoot& dir, const std::vector<std::string>& args);
    ~LinesimProcess();  // SIGKILL if still running
    LinesimProcess(const LinesimProcess&) = delete;
    LinesimProcess& operator=(const LinesimProcess&) = delete;

    const std::string& link_a() const { return link_a_; }
    const std::string& link_b() const { return link_b_; }
    const std::string& ready_line() const { return ready_line_; }
    pid_t pid() const { return pid_; }

    void Signal(int sig);
    // Waits for the exit; returns the exit status (-1 if killed by a signal or not in time), and
    // what it printed after the ready line.
    int WaitExit(Deadline deadline, std::string* rest_of_stdout = nullptr);
    // CPU time (user + system) spent so far, in clock ticks.
    long CpuTicks() const;

private:
    void Kill();  // SIGKILL if still running, then reap

    std::string link_a_;
    std::string link_b_;
    std::string ready_line_;
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
};

// A program's end of the line: the port opened through its link, raw and non-blocking.
class Port {
public:
    explicit Port(const std::string& path);
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    int fd() const { return fd_; }

    void WriteAll(const Bytes& data, Deadline deadline);
    // Reads until `n` bytes have come or the deadline passes.
    Bytes Read(std::size_t n, Deadline deadline);

private:
    int fd_ = -1;
};

// One direction of traffic for Pump: writes `sent` to `from`, reads what arrives at `to`.
struct Transfer {
    Transfer(Port* from_port, Port* to_port, Bytes bytes)
        : from(from_port), to(to_port), sent(std::move(bytes)) {}

    Port* from;
    Port* to;
    Bytes sent;
    // When the transfer is complete; by default once as many bytes came as were sent.
    std::function<bool(const Bytes&)> done;
    Bytes received;
    std::size_t written = 0;
    std::chrono::steady_clock::time_point first_arrival{};
    std::size_t first_count = 0;  // bytes received by the first read that got any
    std::chrono::steady_clock::time_point last_arrival{};

    bool Done() const { return done ? done(received) : received.size() >= sent.size(); }
};

// Runs the transfers together (full duplex) until all are done; false if the deadline came first.
bool Pump(const std::vector<Transfer*>& transfers, Deadline deadline);

}  // namespace caddis_test
