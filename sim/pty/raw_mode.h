// A terminal set up as a plain byte line: 8 data bits, no parity, 1 stop bit, no flow control,
// no echo, line editing or character translation; a read returns from the first byte.
#pragma once

#include <termios.h>

namespace sim {

// Sets fd's terminal so, at speed (B0 leaves the rate as it is). False, with errno, when the
// terminal refuses.
bool MakeRaw(int fd, speed_t speed);

}  // namespace sim
