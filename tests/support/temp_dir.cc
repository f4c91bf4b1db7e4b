// See temp_dir.h.
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace sorcom::testing {

// Makes a uniquely named directory by letting mkdtemp fill in the X's of a writable copy of the
// pattern, resolves file names against it, and deletes it with its contents on destruction.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sorcom-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // With an error code remove_all does not throw on a failed deletion, which would end the program
  // from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << contents;
}

}  // namespace sorcom::testing
