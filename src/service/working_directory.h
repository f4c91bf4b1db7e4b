// The working directory of a thread that runs calls. Each such thread has one of its
// own (unshared from the process), so that a relative file name means in a call what it
// means in its caller's process. A thread stays in the directory of the last call it
// ran: a call whose caller is in that same directory changes nothing. Until its first
// call a thread is in "/".
#pragma once

#include <string>
#include <string_view>

namespace sorcom::service {

// This thread's working directory is its own from here on, starting at "/" (false when
// it cannot be).
bool KeepOwnDirectory();

// Moves this thread to `directory` (empty: "/"). A directory the caller cannot give (too
// long, gone) leaves the thread in "/", so relative names fail.
void EnterDirectory(std::string_view directory);

// The directory this thread last entered ("" until its first call).
const std::string& CurrentDirectory();

}  // namespace sorcom::service
