// Ctrl+C on POSIX is SIGINT: its handler runs on whichever thread does not block it, so the
// main thread blocks it for the workers it starts and while it closes the links.
#include <pthread.h>
#include <signal.h>

#include "cli/interrupt.h"

namespace cli::interrupt {
namespace {

sigset_t g_before;  // the main thread's mask before a HeldOff

extern "C" void OnInterrupt(int) { Request(); }

}  // namespace

void Install() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // the next Ctrl+C ends the program at once
    ::sigaction(SIGINT, &action, nullptr);
}

HeldOff::HeldOff() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupts, &g_before);
}

HeldOff::~HeldOff() { pthread_sigmask(SIG_SETMASK, &g_before, nullptr); }

}  // namespace cli::interrupt
