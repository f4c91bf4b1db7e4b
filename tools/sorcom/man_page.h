// The manual page, generated from the command tree's own help texts, so it cannot drift
// from --help.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>

namespace sorcom_tool {

void WriteManPage(const CLI::App& app, std::ostream& out);

}  // namespace sorcom_tool
