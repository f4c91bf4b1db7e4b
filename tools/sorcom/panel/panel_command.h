// The `panel` subcommand of the sorcom tool.
#pragma once

#include <CLI/CLI.hpp>

namespace sorcom_tool {

struct Context;
void AddPanelCommand(CLI::App& app, Context& ctx);

}  // namespace sorcom_tool
