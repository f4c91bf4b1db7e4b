// Parsing a command line into a context and running what it chose.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace sorcom_tool {

// Parses `words` (without the program name) into ctx with the tree of BuildApp. Returns
// -1 when a command was chosen and must still be run; otherwise the exit status (help and
// --version print and give 0; a usage error is reported and gives 2).
int ParseWords(Context& ctx, const std::vector<std::string>& words, const std::string& where);
// Runs the chosen command in ctx.session and prints its document or its failure; returns
// the exit status.
int RunParsed(Context& ctx, const std::string& where);
// The same for a command that needs no session (ctx.without_session): no owner window,
// no prompts, nothing that would start the service.
int RunWithoutSession(Context& ctx, const std::string& where);

}  // namespace sorcom_tool
