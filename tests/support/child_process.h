// A program run as a child process for the tests: its standard output and error caught,
// standard input given as text, from a pseudo-terminal, or empty; its stderr on a
// pseudo-terminal when a test reads what a terminal would show; its environment as the test's
// with some variables set or taken away. Every wait has a deadline, after which the child is
// killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace caddis_test {

struct ChildResult {
    int exit = -1;  // -1 when it was killed at the deadline or by a signal
    std::string out;
    std::string err;
};

struct ChildOptions {
    std::string input;             // written to its standard input, which is then closed
    bool stdin_terminal = false;   // stdin is a pseudo-terminal; input is typed into it
    bool stderr_terminal = false;  // stderr is a pseudo-terminal; err is what it showed
    // Variables set (a value) or taken away (nothing) in its environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

class Child {
public:
    Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~Child();  // kills it if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int sig);
    // Reads its output until it ends; kills it at the deadline.
    ChildResult Wait(std::chrono::milliseconds deadline = std::chrono::seconds(60));

private:
    void Drain(int timeout_ms);

    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1, in_terminal_fd_ = -1;
    ChildResult result_;
};

}  // namespace caddis_test
