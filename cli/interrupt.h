// Ctrl+C, and SIGTERM (systemd stopping a unit, as when a docked device goes away): the handler
// cancels the call in progress on every watched link, its handshake
// included (a link is watched from pdclink_create on, before pdclink_connect), since
// pdclink_cancel is safe in a signal handler, and marks the run as cancelled. The commands look at
// the mark between their calls; the main thread repeats the cancel while the workers finish, for a
// call that began just after the signal. A second signal ends the program at once.
#pragma once

#include <signal.h>

#include <cstddef>

#include "link_rt/pdclink.h"

namespace cli::interrupt {

inline constexpr std::size_t kMaxLinks = 32;

// The signals that cancel: SIGINT and SIGTERM.
sigset_t Signals();
// Installs their handler (on the thread that should take them: the main thread, which blocks
// them for the workers it starts).
void Install();
bool Requested();
// Makes a link one the handler cancels (slot below kMaxLinks); null takes it off.
void Watch(std::size_t slot, pdclink* link);
// Cancels every watched link; from ordinary code, as the handler does.
void CancelAll();

}  // namespace cli::interrupt
