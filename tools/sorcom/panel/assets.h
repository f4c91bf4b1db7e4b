// The page's files (HTML, CSS, JavaScript modules), embedded in the binary at build time
// so that nothing is read from disk or fetched from the network when the panel runs.
#pragma once

#include <cstddef>
#include <string>

namespace sorcom_panel {

struct Asset {
  const char* path;  // "/index.html", "/app.js", ...
  const char* type;  // the Content-Type
  const unsigned char* data;
  size_t size;
};

// The asset served at `path`, or null.
const Asset* FindAsset(const std::string& path);

}  // namespace sorcom_panel
