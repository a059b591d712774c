/*
 * Keeps the table of watched links and the cancel mark, both shared by the signal handler and the
 * program's threads. The handler sets the mark before it cancels the links, so a thread whose call
 * is cut short already finds the mark set.
 */
#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace cli::interrupt {
namespace {

std::atomic<pdclink*> g_links[kMaxLinks];
volatile std::sig_atomic_t g_requested = 0;

// A handler that waited for a lock held by the thread it interrupted would never return.
static_assert(std::atomic<pdclink*>::is_always_lock_free, "the handler reads the links");

extern "C" void OnInterrupt(int) {
    g_requested = 1;
    CancelAll();
}

constexpr int kCancelling[] = {SIGINT, SIGTERM};

}  // namespace

sigset_t Signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kCancelling) sigaddset(&set, signal);
    return set;
}

void Install() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_mask = Signals();      // one handler at a time
    action.sa_flags = SA_RESETHAND;  // the next one of the same kind ends the program at once
    for (const int signal : kCancelling) ::sigaction(signal, &action, nullptr);
}

bool Requested() { return g_requested != 0; }

void Watch(std::size_t slot, pdclink* link) {
    // Slots run from 0 to 31; a higher one is ignored, and CancelAll does not reach its link.
    if (slot < kMaxLinks) g_links[slot].store(link);
}

void CancelAll() {
    for (auto& link : g_links)
        if (pdclink* l = link.load()) pdclink_cancel(l);
}

}  // namespace cli::interrupt
