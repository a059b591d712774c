// The bash completion's lists, made from the command table and the parser's global options, so
// that the completion offers what caddis-cli takes.
#pragma once

#include <optional>
#include <string>

namespace cli {

// The template with its @...@ lists filled in: @COMMANDS@ and @GLOBAL_OPTIONS@ within a line,
// @OPTION_VALUES@, @COMMAND_OPTIONS@ and @OPERANDS@ as whole lines of case arms. Nothing when
// the template lacks one of them or holds another, which *why then names.
std::optional<std::string> FillCompletion(const std::string& template_text, std::string* why);

}  // namespace cli
