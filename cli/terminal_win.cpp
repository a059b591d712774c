// The terminal on Windows is the console: GetConsoleMode tells a console from a file or a pipe,
// the progress line's redrawing needs the console to take ANSI sequences (Windows 10 and
// later), and text is UTF-8 as on Linux, through the console's output code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "cli/terminal.h"

namespace cli::terminal {
namespace {

bool g_stderr_draws = false;
UINT g_code_page_before = 0;

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

void RestoreCodePage() { ::SetConsoleOutputCP(g_code_page_before); }

}  // namespace

void Prepare() {
    // The bytes written are the bytes that arrive, as on Linux: no "\r" before each "\n" (a
    // script reads the same text; the console starts a line on "\n" alone).
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The console's code page is its own, not the program's: given back at the end.
    g_code_page_before = ::GetConsoleOutputCP();
    if (g_code_page_before != 0 && g_code_page_before != CP_UTF8 &&
        ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(&RestoreCodePage);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    g_stderr_draws = ::GetConsoleMode(err, &mode) &&
                     ::SetConsoleMode(err, mode | ENABLE_PROCESSED_OUTPUT |
                                               ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool StdinIsOne() { return IsConsole(STD_INPUT_HANDLE); }

bool StderrIsOne() { return g_stderr_draws; }

std::size_t Width(std::FILE* out) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    if (::GetConsoleScreenBufferInfo(handle, &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 10) return static_cast<std::size_t>(columns);
    }
    return 80;
}

}  // namespace cli::terminal
