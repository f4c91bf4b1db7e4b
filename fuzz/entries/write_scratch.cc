// See write_scratch.h.
#include "fuzz/entries/write_scratch.h"

#include <cstdio>

#include "fuzz/entries/fuzz_entries.h"

namespace sorcom::fuzz {

// Writes the input in one go, replacing any earlier file of that name, and returns the path even
// when opening fails.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchDirectory() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FuzzCheck(f != nullptr, "scratch file opens");
  if (f == nullptr) return path;
  const size_t written = size == 0 ? 0 : std::fwrite(data, 1, size, f);
  // fclose is evaluated first, so a short write still closes the file.
  FuzzCheck(std::fclose(f) == 0 && written == size, "scratch file written");
  return path;
}

}  // namespace sorcom::fuzz
