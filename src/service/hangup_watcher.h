// The watcher: one thread of the service that sees a calls connection's client hang up
// while nobody reads the connection (its thread runs a call that sends no callback). A
// connection is watched from its first call to its end; that costs no system call per
// call. Each connection is reported once, then forgotten.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "service/server_connection.h"

namespace sorcom::service {

class Watcher {
 public:
  using HangUp = std::function<void(const std::shared_ptr<Connection>&)>;
  // `hung_up` runs on the watcher's thread for each connection whose client hung up.
  explicit Watcher(HangUp hung_up) : hung_up_(std::move(hung_up)) {}
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  void Watch(const std::shared_ptr<Connection>& c);
  void Forget(Connection& c);

 private:
  bool Start();
  void Run();

  const HangUp hung_up_;
  std::mutex mutex_;
  int epoll_ = -1;
  uint64_t next_id_ = 0;
  std::map<uint64_t, std::weak_ptr<Connection>> watched_;
  std::map<const Connection*, uint64_t> ids_;
};

// The service's watcher: a hang-up seen during a call marks the connection dead, so the
// call's callbacks take their safe answers; between calls the connection's own thread
// sees the end itself.
Watcher& TheWatcher();

}  // namespace sorcom::service
