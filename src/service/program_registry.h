// The programs the service serves: each joins with its first connection (refused when
// its token is already another pid's, or when it opens a second events connection) and
// leaves with its last, which destroys its windows and gives back its attachments. The
// library counts the first program as the process that loaded it and every further one
// as an attached client, so the reference count counts programs, not connections.
//
// The registry reaches the library only through a RegistryHost, so that it can be tested
// on its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "service/server_connection.h"

namespace sorcom::service {

class RegistryHost {
 public:
  virtual ~RegistryHost() = default;
  // The library's client count after one more or one fewer client; the count itself.
  virtual int AttachClient() = 0;
  virtual int DetachClient() = 0;
  virtual int ClientCount() = 0;
  virtual void DestroyWindow(uint16_t window) = 0;
};

class Registry {
 public:
  explicit Registry(RegistryHost& host) : host_(host) {}

  // Adds a connection to its program (made on its first connection); null when refused.
  std::shared_ptr<Program> Join(uint64_t token, pid_t pid, Role role,
                                const std::shared_ptr<Connection>& connection);
  // A connection ended; when it was its program's last, the program goes.
  void Leave(const std::shared_ptr<Connection>& connection);

  void AddWindow(const std::shared_ptr<Program>& program, uint16_t window);
  // False when the window is not this program's.
  bool RemoveWindow(const std::shared_ptr<Program>& program, uint16_t window);
  std::shared_ptr<Program> OwnerOf(uint16_t window);
  std::shared_ptr<Connection> EventsOf(const std::shared_ptr<Program>& program);

  void SetHooks(const std::shared_ptr<Program>& program, bool pump, bool box, bool file);
  struct HookFlags {
    bool pump, message_box, open_file;
  };
  HookFlags HooksOf(const Program& program);
  // SorcomAttachClient (`attach`) or SorcomDetachClient for the program: the library's
  // count afterwards. A program detaches only what it attached.
  int Attach(const std::shared_ptr<Program>& program, bool attach);

  // How many programs are connected now.
  int ProgramCount();

 private:
  RegistryHost& host_;
  std::mutex mutex_;
  std::map<uint64_t, std::shared_ptr<Program>> programs_;
  std::map<uint16_t, std::weak_ptr<Program>> owners_;
};

// The registry of the service, over the library in this process.
Registry& Programs();

}  // namespace sorcom::service
