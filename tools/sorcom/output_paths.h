// Output files named on the command line: a file in a directory that does not exist is
// refused at once with one line naming the path and the reason, before anything is asked
// of the library (whose own notice speaks of a file that cannot be found).
#pragma once

#include <string>

namespace sorcom_tool {

// Throws a Failure ("x/y.sbf: cannot be written: no directory x") unless the directory
// of `path` exists.
void RequireOutputDirectory(const std::string& path);

}  // namespace sorcom_tool
