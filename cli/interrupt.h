// Ctrl+C, and SIGTERM (systemd stopping a unit, as when a docked device goes away): the handler
// cancels the call in progress on every watched link, its handshake included (a link is watched
// from pdclink_create on, before pdclink_connect), since pdclink_cancel is safe in a signal
// handler, and marks the run as cancelled. The commands look at
// the mark between their calls; the main thread repeats the cancel while the workers finish, for a
// call that began just after the signal. A second one ends the program at once.
// The handler is SIGINT's and SIGTERM's on POSIX (interrupt_posix.cpp); on Windows it is the console's control handler for Ctrl+C and Ctrl+Break
// (interrupt_win.cpp), which runs on a thread of its own.
#pragma once

#include <cstddef>

#include "link_rt/pdclink.h"

namespace cli::interrupt {

inline constexpr std::size_t kMaxLinks = 32;

// Installs the handler, from the main thread.
void Install();
bool Requested();
// Makes a link one the handler cancels (slot below kMaxLinks); null takes it off.
void Watch(std::size_t slot, pdclink* link);
// Cancels every watched link; from ordinary code, as the handler does.
void CancelAll();
// What the handler does: marks the run cancelled and cancels every watched link. Safe in a
// signal handler.
void Request();

// While one lives (on the main thread), the handler neither runs on this thread nor in the
// threads it starts meanwhile (POSIX: SIGINT is blocked), and is not in the middle of
// cancelling a link (Windows: its thread waits), so that links can be taken off and closed.
class HeldOff {
public:
    HeldOff();
    ~HeldOff();
    HeldOff(const HeldOff&) = delete;
    HeldOff& operator=(const HeldOff&) = delete;
};

}  // namespace cli::interrupt
