// The program's arguments as UTF-8 text, as caddis-cli handles every text (PC paths included).
#pragma once

#include <string>
#include <vector>

namespace cli {

// argv as main received it on POSIX; on Windows the command line's own UTF-16 arguments
// (argv holds them in the ANSI code page, which loses what it cannot spell).
std::vector<std::string> ProgramArgs(int argc, char** argv);

}  // namespace cli
