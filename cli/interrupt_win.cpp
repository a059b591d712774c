// Ctrl+C and Ctrl+Break on Windows reach the program as console control events, handled on a
// thread the system starts for each: a lock keeps the handler out while links are closed.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "cli/interrupt.h"

namespace cli::interrupt {
namespace {

std::mutex g_links_in_use;
std::atomic<bool> g_handled{false};

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The next Ctrl+C goes on to the system's handler, which ends the program at once.
    if (g_handled.exchange(true)) return FALSE;
    std::lock_guard lock(g_links_in_use);
    Request();
    return TRUE;
}

}  // namespace

void Install() {
    // A program started in a new process group has Ctrl+C turned off: it is wanted here.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(&OnControl, TRUE);
}

HeldOff::HeldOff() { g_links_in_use.lock(); }

HeldOff::~HeldOff() { g_links_in_use.unlock(); }

}  // namespace cli::interrupt
