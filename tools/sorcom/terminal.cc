// Whole writes to file descriptor 2.
#include "terminal.h"

#include <unistd.h>

namespace sorcom_tool {

void WriteToStderr(const std::string& s) {
  size_t at = 0;
  while (at < s.size()) {
    const ssize_t n = write(STDERR_FILENO, s.data() + at, s.size() - at);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

}  // namespace sorcom_tool
