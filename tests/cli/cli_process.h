// caddis-cli (or any program) as a child process for the tests: its standard output and error
// caught, standard input given as text, from a pseudo-terminal, or empty; its stderr on a
// pseudo-terminal when a test reads the progress line. Every wait has a deadline, after which
// the child is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#ifndef CADDIS_CLI_PATH
#  error "CADDIS_CLI_PATH must name the caddis-cli executable"
#endif

namespace caddis_test {

struct CliResult {
    int exit = -1;  // -1 when it was killed at the deadline or by a signal
    std::string out;
    std::string err;
};

struct ChildOptions {
    std::string input;             // written to its standard input, which is then closed
    bool stdin_terminal = false;   // stdin is a pseudo-terminal; input is typed into it
    bool stderr_terminal = false;  // stderr is a pseudo-terminal; err is what it showed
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
    CliResult Wait(std::chrono::milliseconds deadline = std::chrono::seconds(60));

private:
    void Drain(int timeout_ms);

    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1, in_terminal_fd_ = -1;
    CliResult result_;
};

// caddis-cli with these arguments, to its end.
CliResult RunCli(const std::vector<std::string>& args, const ChildOptions& options = {});

// A value out of a JSON document, by a Python expression over it as d (d['entries'][0]['name']),
// printed by python3's json module: what a script using --json would read. "" and a test
// failure when the document is not JSON.
std::string JsonPick(const std::string& document, const std::string& expression);

}  // namespace caddis_test
