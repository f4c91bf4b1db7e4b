// Two figures of the service, printed as text:
//  - the first call of N programs started at the same moment with no service running
//    (each starts one; one wins the socket): the least, median and longest time of that
//    call, and how many saw the synth;
//  - the service's resident memory (now and at its peak) before and after M malformed
//    connections: frames announcing the largest length and sending little, hellos
//    announcing the largest length, cut hellos and bytes of no frame at all.
//
//   sorcom_service_limits [PROGRAMS] [CONNECTIONS]
//
// $SORCOM_SERVICE must name a socket in a private directory where no service runs yet,
// and $SORCOMD_LINGER_MS should keep the service up between the two parts.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sorcom/sorcom.h"

namespace {

struct Result {
  double ms;
  int synths;
};

std::string StatusField(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream words(line.substr(field.size() + 1));
      std::string kb;
      words >> kb;
      return kb + " kB";
    }
  }
  return "?";
}

int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One malformed connection of kind `kind`.
std::vector<uint8_t> Malformed(int kind) {
  std::vector<uint8_t> bytes;
  switch (kind % 4) {
    case 0:  // the largest frame announced as the hello, a little sent
      Put32(bytes, 64u << 20);
      bytes.resize(bytes.size() + 1000, 0x01);
      break;
    case 1:  // a cut hello
      Put32(bytes, 30);
      bytes.push_back(1);
      Put32(bytes, 0x4D4F4353);
      break;
    case 2:  // a length beyond the largest frame
      Put32(bytes, 0xFFFFFFFFu);
      break;
    default:  // no frame at all
      bytes.assign(3, 0xF7);
      break;
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const int programs = argc > 1 ? std::atoi(argv[1]) : 20;
  const int connections = argc > 2 ? std::atoi(argv[2]) : 10000;
  const char* socket_env = std::getenv("SORCOM_SERVICE");
  if (socket_env == nullptr || socket_env[0] != '/') {
    std::fprintf(stderr, "SORCOM_SERVICE must name the socket\n");
    return 2;
  }
  const std::string socket = socket_env;

  // Part one: the programs wait on one pipe and start together when it closes.
  int go[2], results[2];
  if (pipe(go) != 0 || pipe(results) != 0) return 1;
  std::vector<pid_t> children;
  for (int i = 0; i < programs; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      close(go[1]);
      char byte;
      (void)!read(go[0], &byte, 1);
      const auto start = std::chrono::steady_clock::now();
      const int synths = SORCOMGETSORVELLOSYNTHCOUNT();
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      const Result r{took.count(), synths};
      (void)!write(results[1], &r, sizeof r);
      _exit(0);
    }
    children.push_back(child);
  }
  close(go[0]);
  close(results[1]);
  close(go[1]);
  std::vector<Result> got;
  Result r{};
  while (read(results[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) got.push_back(r);
  for (pid_t child : children) waitpid(child, nullptr, 0);
  std::sort(got.begin(), got.end(), [](const Result& a, const Result& b) { return a.ms < b.ms; });
  const int saw = static_cast<int>(
      std::count_if(got.begin(), got.end(), [](const Result& x) { return x.synths > 0; }));
  if (!got.empty()) {
    std::printf(
        "first call of %d programs starting together: least %.1f ms, median %.1f ms, "
        "longest %.1f ms; %d of %zu saw the synth\n",
        programs, got.front().ms, got[got.size() / 2].ms, got.back().ms, saw, got.size());
  }

  // Part two: the service that won.
  std::ifstream lock(socket + ".lock");
  pid_t service = 0;
  lock >> service;
  if (service <= 0) {
    std::fprintf(stderr, "no service runs at %s\n", socket.c_str());
    return 1;
  }
  std::printf("service %d before: resident %s, peak %s\n", service,
              StatusField(service, "VmRSS").c_str(), StatusField(service, "VmHWM").c_str());
  int refused = 0;
  for (int i = 0; i < connections; ++i) {
    const int fd = Connect(socket);
    if (fd < 0) {
      ++refused;
      continue;
    }
    const std::vector<uint8_t> bytes = Malformed(i);
    (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Wait for the service to hang up, so the connections come one after another.
    uint8_t sink[64];
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    shutdown(fd, SHUT_WR);
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
  }
  std::printf("service %d after %d malformed connections (%d not taken): resident %s, peak %s\n",
              service, connections, refused, StatusField(service, "VmRSS").c_str(),
              StatusField(service, "VmHWM").c_str());
  return 0;
}
