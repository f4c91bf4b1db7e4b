// See working_directory.h.
#include "service/working_directory.h"

#include <sched.h>
#include <unistd.h>

namespace sorcom::service {
namespace {

thread_local std::string t_directory;
thread_local bool t_own_directory = false;

}  // namespace

bool KeepOwnDirectory() {
  if (!t_own_directory && unshare(CLONE_FS) != 0) return false;
  t_own_directory = true;
  // A thread starts in its creator's directory.
  t_directory.clear();
  (void)!chdir("/");
  return true;
}

void EnterDirectory(std::string_view directory) {
  if (directory == t_directory) return;
  t_directory.assign(directory);
  if (chdir(t_directory.empty() ? "/" : t_directory.c_str()) != 0) (void)!chdir("/");
}

const std::string& CurrentDirectory() { return t_directory; }

}  // namespace sorcom::service
