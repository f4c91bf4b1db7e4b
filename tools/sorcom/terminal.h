// Writing to stderr without stdio buffering, for the progress bar and the prompts, which
// share the terminal line and must appear at once.
#pragma once

#include <string>

namespace sorcom_tool {

void WriteToStderr(const std::string& s);

}  // namespace sorcom_tool
