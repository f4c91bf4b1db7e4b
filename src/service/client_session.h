// The program's session with its service: its token, its events connection and thread,
// one connection per calling thread, its windows, handlers and registered messages, and
// what it did that a new service must know (its owner registration, its attachments,
// whether it found synths). When the service goes away the session ends; the next call
// starts a new one and brings the program back (re-attaches): the hello, the handlers,
// the registered messages (a number the new service gives differently is translated in
// this process), the windows under their old handles, the attachments, the owner and the
// synth scan. What cannot be brought back is told once, on stderr and through the
// program's message box handler, as is every reason the service cannot be reached.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/client.h"
#include "service/service_identity.h"
#include "service/wire.h"
#include "sorcom/host.h"

namespace sorcom::service {

// This program's base socket and identity (read once, at first use) and the socket of
// its identity's service.
const Identity& ProgramIdentity();
const std::string& ProgramSocket();

// Tells `text` once per process and `key`, on stderr and through the program's message
// box handler; it also becomes the program's last problem.
void TellOnce(const std::string& key, const std::string& text);
// The last reason this program could not reach its service ("" when none).
std::string LastProblem();

struct WindowEntry {
  SorcomWindowProc proc = nullptr;
  void* user = nullptr;
};

struct HookSet {
  SorcomMessagePump pump = nullptr;
  void* pump_user = nullptr;
  SorcomMessageBoxHandler message_box = nullptr;
  void* message_box_user = nullptr;
  SorcomOpenFileHandler open_file = nullptr;
  void* open_file_user = nullptr;
};

// This thread's connection. `depth` counts the calls of this thread in progress (a call
// made inside a callback is one deeper); a connection found broken is shut down at once
// but closed only when the outermost call ends, so its number is never reused while an
// outer call still reads from it.
struct ThreadConnection {
  int fd = -1;
  uint64_t generation = 0;
  bool owned = true;  // false for the events thread's connection
  bool dead = false;
  int depth = 0;
  // The replies and callbacks of an owned connection, read through one buffer.
  std::unique_ptr<FrameReader> reader;
  void Open(int call_fd);
  void Close();
  ~ThreadConnection() { Close(); }
};
ThreadConnection& ThisThreadConnection();

class Session {
 public:
  static Session& Get();

  // The connection for this thread's next call; false when none can be had. A broken or
  // outdated connection is replaced (the session started anew and the program brought
  // back when the service went away), except inside a callback, where that call fails.
  bool Acquire(int& fd, uint64_t& generation);
  // The service of `generation` is gone: every connection of it is given up.
  void Broken(uint64_t generation);

  // ---- What this process keeps ----
  void AddWindow(uint16_t handle, SorcomWindowProc proc, void* user);
  void RemoveWindow(uint16_t handle);
  WindowEntry FindWindow(uint16_t handle);
  HookSet CurrentHooks();
  void SetHooks(const HookSet& hooks);
  uint8_t HookFlags();

  // ---- What a new service must be told ----
  void NoteRegistered(const std::string& name, uint16_t number);
  void NoteOwner(int16_t owner, uint16_t window);
  void NoteScan();
  void NoteAttach(int delta);
  // A message number of the service as this program knows it.
  uint16_t ProgramMessage(uint16_t service_number);

 private:
  Session();
  bool StartSession();
  // Brings the program back into the service just started, on this thread's connection.
  void Reattach(int fd, uint64_t generation);
  bool SendHooks(int fd, uint64_t generation, uint8_t flags);
  void EventsLoop(int fd, uint64_t generation);
  void ForgetAfterFork();

  std::mutex mutex_;
  // Changed with mutex_ held; read without it on the way of every call.
  std::atomic<uint64_t> generation_{1};
  std::atomic<bool> up_{false};
  bool hooks_sent_ = false;
  bool served_before_ = false;  // a session of this program has been up
  int events_fd_ = -1;
  uint64_t token_;

  std::mutex tables_;
  std::map<uint16_t, WindowEntry> windows_;
  HookSet hooks_;
  std::vector<std::pair<std::string, uint16_t>> registered_;
  std::map<uint16_t, uint16_t> message_map_;  // service's number -> the program's
  std::optional<std::pair<int16_t, uint16_t>> owner_;
  bool scanned_ = false;
  int attaches_ = 0;
};

// One call on this thread's connection, counted in its depth: the reply's values after
// its type byte, the callbacks before it run here. False when the connection broke;
// `sent` (when given) then says whether the request had gone out whole.
bool CallOn(int fd, uint64_t generation, const Writer& request, std::vector<uint8_t>& reply,
            bool* sent = nullptr);

}  // namespace sorcom::service
