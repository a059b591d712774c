// Ctrl+C on POSIX is SIGINT, and systemd stops a unit with SIGTERM: their handler runs on
// whichever thread does not block them, so the main thread blocks them for the workers it starts
// and while it closes the links.
#include <pthread.h>
#include <signal.h>

#include "cli/interrupt.h"

namespace cli::interrupt {
namespace {

sigset_t g_before;  // the main thread's mask before a HeldOff

constexpr int kCancelling[] = {SIGINT, SIGTERM};

sigset_t Cancelling() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kCancelling) sigaddset(&set, signal);
    return set;
}

extern "C" void OnInterrupt(int) { Request(); }

}  // namespace

void Install() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_mask = Cancelling();   // one handler at a time
    action.sa_flags = SA_RESETHAND;  // the next one of the same kind ends the program at once
    for (const int signal : kCancelling) ::sigaction(signal, &action, nullptr);
}

HeldOff::HeldOff() {
    const sigset_t cancelling = Cancelling();
    pthread_sigmask(SIG_BLOCK, &cancelling, &g_before);
}

HeldOff::~HeldOff() { pthread_sigmask(SIG_SETMASK, &g_before, nullptr); }

}  // namespace cli::interrupt
