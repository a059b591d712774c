#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace cli::interrupt {
namespace {

std::atomic<pdclink*> g_links[kMaxLinks];
volatile std::sig_atomic_t g_requested = 0;

static_assert(std::atomic<pdclink*>::is_always_lock_free, "the handler reads the links");

extern "C" void OnInterrupt(int) {
    g_requested = 1;
    CancelAll();
}

}  // namespace

void Install() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // the next Ctrl+C ends the program at once
    ::sigaction(SIGINT, &action, nullptr);
}

bool Requested() { return g_requested != 0; }

void Watch(std::size_t slot, pdclink* link) {
    if (slot < kMaxLinks) g_links[slot].store(link);
}

void CancelAll() {
    for (auto& link : g_links)
        if (pdclink* l = link.load()) pdclink_cancel(l);
}

}  // namespace cli::interrupt
