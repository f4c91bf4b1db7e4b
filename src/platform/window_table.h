// Owner windows and registered window messages, as a host sees them: a window is a
// nonzero 16-bit handle with a callback; a message name always maps to the same number
// (0xC000 and up, names compared without regard to case). Sending is synchronous: the
// callback runs on the sending thread before Send returns, and may send again.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace sorcom {

using WindowProc = intptr_t (*)(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam,
                                void* user);

class WindowTable {
 public:
  uint16_t Create(WindowProc proc, void* user);  // 0 when the table is full or proc is null
  // A window under a handle chosen by the caller (one it held before, in a table that was
  // made anew); 0 when that handle is 0, taken, or proc is null.
  uint16_t CreateAt(uint16_t handle, WindowProc proc, void* user);
  // Where Create starts looking for a free handle (nonzero).
  void StartHandlesAt(uint16_t handle);
  void Destroy(uint16_t window);
  uint16_t Register(std::string_view name);  // 0 for an empty name
  intptr_t Send(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam);

 private:
  struct Window {
    WindowProc proc;
    void* user;
  };
  std::mutex mutex_;
  std::map<uint16_t, Window> windows_;
  std::map<std::string, uint16_t> messages_;  // key: lower-cased name
  uint16_t next_window_ = 1;
  uint16_t next_message_ = 0xC000;
};

}  // namespace sorcom
