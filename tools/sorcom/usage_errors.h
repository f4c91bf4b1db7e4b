// Usage errors in the tool's own words. The parser reports what went wrong in its own
// terms ("1 required INT:INT in [0 - 127] missing", "The following argument was not
// expected"); this says it as the tool does, names the option or argument as the help
// shows it, and for a mistyped command or option says what was probably meant.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace sorcom_tool {

// The one-line message for `error`, raised while parsing `words` with the tree `root`.
std::string UsageMessage(const CLI::App& root, const std::vector<std::string>& words,
                         const CLI::ParseError& error);
// The message for a word that names no command under `command`, with suggestions.
std::string UnknownCommandMessage(const CLI::App& command, const std::string& word);

}  // namespace sorcom_tool
