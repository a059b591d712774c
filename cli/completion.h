// The bash completion's lists, made from the command table and the parser's global options, so
// that the completion offers what caddis-cli takes.
#pragma once

#include <string>

#include "failure/failure.h"

namespace cli {

// The template with its @...@ lists filled in: @COMMANDS@, @GLOBAL_OPTIONS@ and @BAUD_RATES@
// (the link's line rates) within a line, @OPTION_VALUES@, @COMMAND_OPTIONS@ and @OPERANDS@ as
// whole lines of case arms. A failure when the template lacks one of them or holds another,
// saying which.
caddis::Result<std::string> FillCompletion(const std::string& template_text);

}  // namespace cli
