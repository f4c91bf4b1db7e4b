// The service's view of its clients: a program (one client process, known by its token
// and pid, with its windows, handler flags, attachments and events connection), a
// connection of it, and a callback in flight on a connection.
//
// A calls connection is served by one thread that reads a call and runs it itself. A
// thread that sends a callback on it stands on the connection's stack of waiters and
// reads the socket itself until the answer comes: on a calls connection only the thread
// serving the top waiter, or else the connection's own thread, ever reads. An events
// connection is written by other programs' calls; its thread is its reader and hands
// every frame that arrives to the top waiter.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "service/protocol.h"
#include "service/wire.h"

namespace sorcom::service {

struct Connection;

struct Program {
  uint64_t token = 0;
  pid_t pid = 0;
  int connections = 0;
  int attaches = 0;
  bool pump = false;
  bool message_box = false;
  bool open_file = false;
  std::set<uint16_t> windows;
  std::shared_ptr<Connection> events;
};

// One callback in flight on a connection: on an events connection, the frames the client
// sent inside it (calls made from the callback, then its answer). A callback left
// unanswered too long is abandoned: a thread of its own goes on serving it (and reading
// the connection, when it is a calls connection) until the client's late answer
// arrives, and until then nothing else is sent on that connection.
struct Waiter {
  std::deque<std::vector<uint8_t>> frames;
  bool dead = false;
  bool abandoned = false;
  std::condition_variable cv;
};

// A connection's descriptor is closed only when the last reference to the connection
// goes, so a thread still holding one (a notification on its way to a program's events
// connection) never writes to a number the system has given to another connection.
struct Connection : std::enable_shared_from_this<Connection> {
  explicit Connection(int socket) : fd(socket), in(socket) {}
  ~Connection() { close(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  const int fd;
  // The frames of a calls connection, read by the one thread reading it at the time.
  FrameReader in;
  Role role = Role::kCalls;
  std::shared_ptr<Program> program;
  std::mutex mutex;
  std::vector<std::shared_ptr<Waiter>> waiters;
  int abandoned = 0;                // abandoned callbacks whose answer has not come yet
  std::condition_variable in_step;  // signalled when `abandoned` falls to 0
  // Late answers still to come of callbacks that were left unanswered while the same
  // thread served an outer callback of this calls connection: that thread drops them
  // when they arrive (the client answers its callbacks innermost first).
  int owed_late = 0;
  bool dead = false;
  bool executing = false;  // a call of this connection's thread runs
  // The earliest time the next message pump of this connection's call goes to the
  // client; touched only by the thread running that call (ServicePump).
  std::chrono::steady_clock::time_point next_pump{};
  std::mutex write_mutex;

  bool Send(const Writer& w) {
    std::lock_guard<std::mutex> guard(write_mutex);
    return SendFrame(fd, w.bytes());
  }
  // Ends the connection: the reader sees it and cleans up.
  void Drop() { shutdown(fd, SHUT_RDWR); }
};

}  // namespace sorcom::service
