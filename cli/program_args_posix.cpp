// The arguments on POSIX are bytes already, UTF-8 in a UTF-8 locale: taken as they are.
#include "cli/program_args.h"

namespace cli {

std::vector<std::string> ProgramArgs(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace cli
