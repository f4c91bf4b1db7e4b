// See serve_connection.h.
#include "service/serve_connection.h"

#include <unistd.h>

#include <memory>
#include <vector>

#include "service/call_execution.h"
#include "service/endpoint.h"
#include "service/hangup_watcher.h"
#include "service/program_registry.h"
#include "service/server.h"
#include "service/service_status.h"
#include "service/working_directory.h"

namespace sorcom::service {
namespace {

constexpr int kHelloTimeoutMs = 5000;

// A calls connection: each call is read and run on this thread.
void ServeCalls(const std::shared_ptr<Connection>& connection) {
  Connection& c = *connection;
  // This thread's working directory is its own from here on.
  if (!KeepOwnDirectory()) return;
  TheWatcher().Watch(connection);
  std::vector<uint8_t> frame;
  Writer reply(Frame::kReply);
  while (c.in.Next(frame) == FrameReader::Got::kFrame) {
    // Outside a callback only a call may come.
    if (static_cast<Frame>(frame[0]) != Frame::kCall || !RunCall(c, frame, reply)) break;
  }
  TheWatcher().Forget(c);
  MarkDead(c);
}

// An events connection: this thread reads it and hands each frame to the callback
// waiting on top; anything outside a callback ends it.
void ServeEvents(Connection& c) {
  std::vector<uint8_t> frame;
  while (ReceiveFrame(c.fd, frame)) {
    std::lock_guard<std::mutex> guard(c.mutex);
    if (c.waiters.empty()) break;
    Waiter* top = c.waiters.back().get();
    top->frames.push_back(std::move(frame));
    top->cv.notify_all();
  }
  MarkDead(c);
}

// A control connection: status and stop, for no program.
void ServeControl(int fd) {
  std::vector<uint8_t> frame;
  while (ReceiveFrame(fd, frame, kMaxHello)) {
    Reader r(frame.data() + 1, frame.size() - 1);
    const uint32_t op = r.U32();
    r.TextView(kMaxText);  // the caller's directory: not used
    if (frame[0] != static_cast<uint8_t>(Frame::kCall) || !r.AtEnd()) return;
    Writer reply(Frame::kReply);
    switch (static_cast<ControlOp>(op)) {
      case ControlOp::kStatus: {
        ServiceStatus status = CurrentStatus();
        status.connections = OpenConnections();
        EncodeStatus(reply, status);
        if (!SendFrame(fd, reply.bytes())) return;
        break;
      }
      case ControlOp::kStop:
        if (!SendFrame(fd, reply.bytes())) return;
        RequestStop();
        return;
      default:
        return;
    }
  }
}

}  // namespace

void ServeConnection(int fd) {
  pid_t pid = 0;
  if (!PeerIsSameUser(fd, &pid)) {
    close(fd);
    return;
  }
  SetReceiveTimeout(fd, kHelloTimeoutMs);
  std::vector<uint8_t> hello;
  if (!ReceiveFrame(fd, hello, kMaxHello)) {
    close(fd);
    return;
  }
  Reader r(hello.data() + 1, hello.size() - 1);
  const uint32_t magic = r.U32();
  const uint32_t version = r.U32();
  const uint32_t count = r.U32();
  const uint8_t role = r.U8();
  const uint64_t token = r.U64();
  const int64_t hello_pid = r.I64();
  if (hello[0] != static_cast<uint8_t>(Frame::kHello) || !r.AtEnd() || magic != kMagic ||
      version != kProtocolVersion || count != kExportCount || role > 2 || hello_pid != pid) {
    close(fd);
    return;
  }
  SetReceiveTimeout(fd, 0);
  Writer welcome(Frame::kWelcome);
  welcome.I64(getpid());
  EncodeIdentity(welcome, TheService().identity);
  if (static_cast<Role>(role) == Role::kControl) {
    if (SendFrame(fd, welcome.bytes())) ServeControl(fd);
    close(fd);
    return;
  }
  auto connection = std::make_shared<Connection>(fd);
  connection->role = static_cast<Role>(role);
  connection->program = Programs().Join(token, pid, connection->role, connection);
  if (!connection->program) return;
  if (connection->Send(welcome)) {
    if (connection->role == Role::kCalls) {
      ServeCalls(connection);
    } else {
      ServeEvents(*connection);
    }
  }
  Programs().Leave(connection);
  // The peer hears the end now; the descriptor closes with the last reference.
  connection->Drop();
}

}  // namespace sorcom::service
