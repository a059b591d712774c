// caddis-cli dock PORT: what a PDC put in its cradle gets, as the dock profile says, without
// anyone at the PC. The udev rule has systemd run it once per cradle event; the journal keeps
// its log. In order: collect (collect.h), delete on the device what is safely on the PC when
// remove_after_copy, push (push.h), set the clock. A second run moves nothing and says so. A
// device pulled halfway, or SIGTERM, ends it as Ctrl+C does: nothing deleted that did not
// arrive, nothing under a final name, and a big file's part kept for the next dock.
#pragma once

#include "cli/args.h"
#include "cli/device.h"
#include "cli/report.h"

namespace cli::dock {

// What dock settles before any port is opened: the profile (--profile's, else the one found),
// read into args; dock --enabled ends here. Returns -1 to go on, else the exit code: for
// --enabled 0 when the profile says docking = true, 1 when it does not (or there is no profile);
// with the one-line error, the bad-arguments code for a profile that does not parse, the
// PC-file code for a --profile file that is not there or cannot be read.
int PrepareDock(Args& args);

}  // namespace cli::dock
