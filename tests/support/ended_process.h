// The id of a process that has just ended: what a program killed in the middle of its work
// leaves in the names of its temporaries.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace caddis_test {

inline long EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child < 0) std::abort();
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace caddis_test
