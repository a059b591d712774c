// The terminal on POSIX: isatty, and TIOCGWINSZ for its width; the streams need no preparing.
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/terminal.h"

namespace cli::terminal {

void Prepare() {}

bool StdinIsOne() { return ::isatty(STDIN_FILENO) == 1; }

bool StderrIsOne() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t Width(std::FILE* out) {
    winsize size{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 10) return size.ws_col;
    return 80;
}

}  // namespace cli::terminal
