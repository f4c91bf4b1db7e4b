// See window_table.h.
#include "platform/window_table.h"

#include "base/ascii.h"

namespace sorcom {

uint16_t WindowTable::Create(WindowProc proc, void* user) {
  if (proc == nullptr) return 0;
  std::lock_guard<std::mutex> guard(mutex_);
  // Handles are never reused while the table has room, so a stale handle finds nothing.
  for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
    const uint16_t handle = next_window_;
    next_window_ = static_cast<uint16_t>(next_window_ == 0xFFFF ? 1 : next_window_ + 1);
    if (windows_.count(handle) == 0) {
      windows_[handle] = Window{proc, user};
      return handle;
    }
  }
  return 0;
}

uint16_t WindowTable::CreateAt(uint16_t handle, WindowProc proc, void* user) {
  if (proc == nullptr || handle == 0) return 0;
  std::lock_guard<std::mutex> guard(mutex_);
  if (windows_.count(handle) != 0) return 0;
  windows_[handle] = Window{proc, user};
  return handle;
}

void WindowTable::StartHandlesAt(uint16_t handle) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (handle != 0) next_window_ = handle;
}

void WindowTable::Destroy(uint16_t window) {
  std::lock_guard<std::mutex> guard(mutex_);
  windows_.erase(window);
}

uint16_t WindowTable::Register(std::string_view name) {
  if (name.empty()) return 0;
  const std::string key = AsciiLowerCopy(name);
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = messages_.find(key);
  if (it != messages_.end()) return it->second;
  if (next_message_ == 0) return 0;  // all numbers used
  const uint16_t number = next_message_;
  next_message_ = static_cast<uint16_t>(next_message_ + 1);
  messages_[key] = number;
  return number;
}

intptr_t WindowTable::Send(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam) {
  Window target{};
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return 0;
    target = it->second;
  }
  // The callback runs without the table's mutex, so it may create, send and register.
  return target.proc(window, message, wparam, lparam, target.user);
}

}  // namespace sorcom
