#include "cli/interrupt.h"

#include <atomic>

namespace cli::interrupt {
namespace {

std::atomic<pdclink*> g_links[kMaxLinks];
std::atomic<bool> g_requested{false};

static_assert(std::atomic<pdclink*>::is_always_lock_free, "the handler reads the links");
static_assert(std::atomic<bool>::is_always_lock_free, "the handler sets the mark");

}  // namespace

bool Requested() { return g_requested.load(); }

void Watch(std::size_t slot, pdclink* link) {
    if (slot < kMaxLinks) g_links[slot].store(link);
}

void CancelAll() {
    for (auto& link : g_links)
        if (pdclink* l = link.load()) pdclink_cancel(l);
}

void Request() {
    g_requested.store(true);
    CancelAll();
}

}  // namespace cli::interrupt
