// The service's frame and call decoding against a live service in this process: the
// input is split into frames as the wire would carry them (a 4-byte length, then as many
// payload bytes as the input still has), sent on one connection, optionally after a good
// hello, and the connection is then closed. Lengths may be oversized or cut short, and
// payloads anything. Calls of exports that take a file name are turned into a harmless
// query first, so the fuzzer never writes files where it likes. Whatever the input, the
// service must then still welcome a new connection and answer a call on it.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/coding.h"
#include "fuzz/entries/fuzz_entries.h"
#include "service/client.h"
#include "service/endpoint.h"
#include "service/export_list.h"
#include "service/protocol.h"
#include "service/server.h"
#include "service/wire.h"

namespace sorcom::fuzz {
namespace {

using service::Frame;
using service::Writer;

// Whether one of the parameters of the export numbered `op` is a file name.
bool TakesPath(uint32_t op) {
  const service::ExportFacts* const facts = service::ExportNumbered(op);
  return facts != nullptr && std::strstr(facts->parameters, "Path") != nullptr;
}

const std::string& Socket() {
  static const std::string socket = [] {
    const std::string dir = ScratchDirectory() + "/service";
    const std::string path = dir + "/sorcomd.socket";
    std::string error;
    FuzzCheck(service::ServeInThisProcess(path, error), "the service listens");
    return path;
  }();
  return socket;
}

std::vector<uint8_t> Hello() {
  Writer hello(Frame::kHello);
  hello.U32(service::kMagic);
  hello.U32(service::kProtocolVersion);
  hello.U32(service::kExportCount);
  hello.U8(static_cast<uint8_t>(service::Role::kCalls));
  hello.U64(0xF022u);
  hello.I64(getpid());
  return hello.bytes();
}

// Reads until the service closes the connection (bounded by a receive timeout).
void Drain(int fd) {
  service::SetReceiveTimeout(fd, 10000);
  uint8_t buffer[4096];
  while (recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

// The input as frames: every kCall that names a file-taking export asks for the owner
// instead.
std::vector<uint8_t> Frames(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(data, data + size);
  size_t at = 0;
  while (size - at >= 4) {
    const uint32_t length = DecodeFixed32(out.data() + at);
    at += 4;
    const size_t have = std::min<size_t>(length, size - at);
    if (have >= 5 && out[at] == static_cast<uint8_t>(Frame::kCall) &&
        TakesPath(DecodeFixed32(out.data() + at + 1))) {
      EncodeFixed32(out.data() + at + 1, service::kExportId<service::SORCOMGETOWNER_export>);
    }
    at += have;
  }
  return out;
}

}  // namespace

int FuzzServiceFrames(const uint8_t* data, size_t size) {
  const std::string& socket = Socket();
  const bool greet = size > 0 && (data[0] & 1) != 0;
  if (size > 0) {
    ++data;
    --size;
  }
  {
    const int fd = service::ConnectToService(socket);
    FuzzCheck(fd >= 0, "the service takes a connection");
    if (fd < 0) return 0;
    if (greet) service::SendFrame(fd, Hello());
    const std::vector<uint8_t> bytes = Frames(data, size);
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    Drain(fd);
    close(fd);
  }
  // The service still serves.
  const int fd = service::ConnectToService(socket);
  FuzzCheck(fd >= 0, "the service takes a connection afterwards");
  if (fd < 0) return 0;
  std::vector<uint8_t> frame;
  FuzzCheck(service::SendFrame(fd, Hello()) && service::ReceiveFrame(fd, frame) &&
                frame[0] == static_cast<uint8_t>(Frame::kWelcome),
            "a good hello is welcomed");
  Writer call = service::StartCall(service::kExportId<service::SORCOMGETOWNER_export>);
  FuzzCheck(service::SendFrame(fd, call.bytes()) && service::ReceiveFrame(fd, frame) &&
                frame[0] == static_cast<uint8_t>(Frame::kReply),
            "a good call is answered");
  close(fd);
  // Every connection of this input ends before the next input (and before a leak check
  // looks at what they held).
  FuzzCheck(service::WaitForNoConnections(30000), "the connections end");
  return 0;
}

}  // namespace sorcom::fuzz
