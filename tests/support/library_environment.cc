// The library instance behind the C exports reads its directories from the environment
// at first use. Point them at a private temporary directory before any test runs, so the
// export tests never touch the user's own sorcom.ini.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct LibraryEnvironment {
  LibraryEnvironment() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sorcom-exports-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return;
    dir = buffer.data();
    setenv("SORCOM_WINDIR", dir.c_str(), 1);
    setenv("SORCOM_MODULE_DIR", dir.c_str(), 1);
    // The tests run the library in this process; the service has tests of its own.
    setenv("SORCOM_SERVICE", "off", 1);
  }
  ~LibraryEnvironment() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

LibraryEnvironment environment;

}  // namespace
