// The help pages, in the tool's own layout: what the command does, its usage line, its
// arguments, its options (each with the value it takes: "-n, --number N"), its commands,
// and on every page below the top the global options that it accepts too. The top page
// alone ends with the footer (what lasts between commands, the exit statuses).
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>

namespace sorcom_tool {

std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter();
// The help page of `app` (a command of the tree).
std::string HelpPage(const CLI::App& app);

}  // namespace sorcom_tool
