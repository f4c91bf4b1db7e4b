// Running command lines: the shell's word splitting and the one path by which both the
// process's own command line and every shell line are parsed, run and printed.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace sorcom_tool {

// Splits a line into words as a shell would (quotes, backslashes, # comments); throws a
// usage Failure on an unterminated quote.
std::vector<std::string> SplitWords(const std::string& line);

// Parses `words` (without the program name) into ctx, runs the chosen command and
// prints its document or its error; returns the exit status. `where` prefixes errors
// (a script's file and line).
int ExecuteWords(Context& ctx, const std::vector<std::string>& words, const std::string& where);

// Prints a failure: one line on stderr and, with --json, an error document on stdout.
void ReportFailure(const Context& ctx, const std::string& where, const std::string& message,
                   int code, int exit_status, bool told = false);

}  // namespace sorcom_tool
