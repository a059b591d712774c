// The terminal caddis-cli runs on, where there is one: whether standard input takes the format
// confirmation, whether standard error shows the progress line, how wide it is, and making the
// standard streams ready at the start (on Windows: the console, terminal_win.cpp).
#pragma once

#include <cstddef>
#include <cstdio>

namespace cli::terminal {

// At the start of main, before anything is written.
void Prepare();

bool StdinIsOne();
// True when standard error is a terminal that can show the progress line (redrawn in place).
bool StderrIsOne();

// The terminal's width in columns; 80 when it cannot be told.
std::size_t Width(std::FILE* out);

}  // namespace cli::terminal
