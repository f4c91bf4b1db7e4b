// The client side of the service: the program's session (its token, its events
// connection and thread, its windows and handlers), one connection per calling thread,
// starting the service on demand, and the callbacks the service sends.
#include "service/client.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frame/app.h"
#include "platform/files/paths.h"
#include "platform/posix_platform.h"
#include "service/endpoint.h"

namespace sorcom {
CSorcomApp& LibraryInstance();
}

namespace sorcom::service {

Writer StartCall(uint32_t operation, bool with_directory) {
  Writer request(Frame::kCall);
  request.U32(operation);
  // Relative file names are found from the caller's working directory, in the service
  // as in this process.
  char cwd[PATH_MAX];
  request.Text(with_directory && getcwd(cwd, sizeof cwd) != nullptr ? cwd : "");
  return request;
}

namespace {

const Setting& TheSetting() {
  static const Setting setting = SettingFromEnvironment();
  return setting;
}

// How long a client waits for a service it started to listen, and for a welcome.
constexpr int kStartWaitMs = 10000;

struct Window {
  SorcomWindowProc proc = nullptr;
  void* user = nullptr;
};

struct Hooks {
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
  // The replies and callbacks of an owned connection, read through one buffer (as a rule
  // one receive a frame); made with the connection and given up with it.
  std::unique_ptr<FrameReader> reader;
  void Open(int call_fd) {
    fd = call_fd;
    reader = std::make_unique<FrameReader>(call_fd);
  }
  void Close() {
    if (fd >= 0 && owned) close(fd);
    fd = -1;
    reader.reset();
  }
  ~ThreadConnection() { Close(); }
};
thread_local ThreadConnection t_connection;

uint64_t NewToken() {
  uint64_t token = 0;
  if (getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token)) {
    token = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr));
  }
  return token | 1;
}

#ifndef SORCOM_LIBEXEC_FROM_LIBDIR
#define SORCOM_LIBEXEC_FROM_LIBDIR "../libexec/sorcom"
#endif

// sorcomd beside the library (a build tree), else in PREFIX/libexec/sorcom (installed).
std::string ServiceProgram() {
  const std::string beside = JoinPath(LoadedModuleDirectory(), "sorcomd");
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return JoinPath(JoinPath(LoadedModuleDirectory(), SORCOM_LIBEXEC_FROM_LIBDIR), "sorcomd");
}

bool StartService(const std::string& socket) {
  const std::string program = ServiceProgram();
  if (access(program.c_str(), X_OK) != 0) return false;
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  // Everything the child needs is made before the fork.
  const std::string fd_text = "3";
  const char* argv[] = {program.c_str(), "--socket",      socket.c_str(),
                        "--ready-fd",    fd_text.c_str(), nullptr};
  // Output still buffered in this process must not be written a second time by a child
  // that ends without exec (some runtimes flush at _exit).
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(ready[0]);
    close(ready[1]);
    return false;
  }
  if (child == 0) {
    // The service is nobody's child: a new session, a grandchild the first child leaves.
    setsid();
    if (fork() != 0) _exit(0);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    dup2(ready[1], 3);
    // Nothing of the client's goes with the service, whatever the descriptor's number.
    if (close_range(4, ~0u, 0) != 0) {
      const long most = sysconf(_SC_OPEN_MAX);
      for (long fd = 4; fd < (most > 0 ? most : 1 << 20); ++fd) close(static_cast<int>(fd));
    }
    execv(program.c_str(), const_cast<char* const*>(argv));
    _exit(127);
  }
  close(ready[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  pollfd pfd{ready[0], POLLIN, 0};
  int rc;
  do {
    rc = poll(&pfd, 1, kStartWaitMs);
  } while (rc < 0 && errno == EINTR);
  char byte = 0;
  const bool told = rc > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return told;
}

bool SafeSend(int fd, const Writer& w) { return SendFrame(fd, w.bytes()); }

Hooks CurrentHooksOfSession();

// The socket's directory is checked before anything goes through it (it is made, mode
// 0700, when missing). A refused one is told to the program once, on stderr and through
// its message box handler; every export then answers its failure result.
bool DirectoryTrusted(const std::string& socket) {
  std::string error;
  if (EnsurePrivateDirectory(SocketDirectory(socket), error)) return true;
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    const std::string text = "SORCOM cannot reach its service: " + error;
    std::fprintf(stderr, "libsorcom: %s\n", text.c_str());
    const Hooks hooks = CurrentHooksOfSession();
    if (hooks.message_box != nullptr) {
      hooks.message_box(0, text.c_str(), "SORCOM", SORCOM_MB_OK | SORCOM_MB_ICONSTOP, 0,
                        hooks.message_box_user);
    }
  }
  return false;
}

class Session {
 public:
  static Session& Get() {
    // Never destroyed: calls may still come from threads running at exit.
    static Session* session = [] {
      auto* s = new Session;
      pthread_atfork(nullptr, nullptr, [] { Session::Get().ForgetAfterFork(); });
      return s;
    }();
    return *session;
  }

  // The connection for this thread's next call; false when none can be had. A broken or
  // outdated connection is replaced, except inside a callback, where that call fails.
  bool Acquire(int& fd, uint64_t& generation) {
    ThreadConnection& t = t_connection;
    {
      // Read without the session's lock: a connection the service's end overtakes
      // between these reads fails its call as it would a moment later.
      if (t.fd >= 0 && !t.dead && up_.load() && t.generation == generation_.load()) {
        fd = t.fd;
        generation = t.generation;
        return true;
      }
    }
    if (t.fd >= 0) {
      if (t.depth > 0 || !t.owned) return false;
      t.Close();
    }
    // Outside the session's lock: the message box handler may call the library.
    if (!DirectoryTrusted(TheSetting().socket)) return false;
    std::unique_lock<std::mutex> guard(mutex_);
    if (!up_ && !StartSession()) return false;
    const uint64_t gen = generation_;
    const uint64_t token = token_;
    const bool send_hooks = !hooks_sent_;
    hooks_sent_ = true;
    const uint8_t flags = HookFlags();
    guard.unlock();
    const int call_fd = Connect(Role::kCalls, token, false);
    if (call_fd < 0) {
      Broken(gen, false);
      return false;
    }
    t.Open(call_fd);
    t.generation = gen;
    t.dead = false;
    t.owned = true;
    if (send_hooks && flags != 0 && !SendHooks(call_fd, gen, flags)) return false;
    fd = call_fd;
    generation = gen;
    return true;
  }

  // The service of `generation` is gone: every connection of it is given up. `pending`
  // makes the next export fail (the death was seen between calls).
  void Broken(uint64_t generation, bool pending) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (t_connection.fd >= 0 && t_connection.generation == generation && !t_connection.dead) {
      shutdown(t_connection.fd, SHUT_RDWR);
      t_connection.dead = true;
    }
    if (!up_ || generation != generation_) return;
    up_ = false;
    ++generation_;
    pending_failure_ = pending;
    if (events_fd_ >= 0) shutdown(events_fd_, SHUT_RDWR);
    events_fd_ = -1;
    std::lock_guard<std::mutex> tables(tables_);
    windows_.clear();
  }

  bool TakePendingFailure() {
    if (!pending_failure_.load()) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    const bool pending = pending_failure_;
    pending_failure_ = false;
    return pending;
  }
  void FailureReported() {
    std::lock_guard<std::mutex> guard(mutex_);
    pending_failure_ = false;
  }

  // ---- Local tables ----
  void AddWindow(uint16_t handle, SorcomWindowProc proc, void* user) {
    std::lock_guard<std::mutex> guard(tables_);
    windows_[handle] = Window{proc, user};
  }
  void RemoveWindow(uint16_t handle) {
    std::lock_guard<std::mutex> guard(tables_);
    windows_.erase(handle);
  }
  Window FindWindow(uint16_t handle) {
    std::lock_guard<std::mutex> guard(tables_);
    auto it = windows_.find(handle);
    return it != windows_.end() ? it->second : Window{};
  }
  Hooks CurrentHooks() {
    std::lock_guard<std::mutex> guard(tables_);
    return hooks_;
  }
  void SetHooks(const Hooks& hooks) {
    {
      std::lock_guard<std::mutex> guard(tables_);
      hooks_ = hooks;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    hooks_sent_ = false;
  }
  uint8_t HookFlags() {
    std::lock_guard<std::mutex> guard(tables_);
    return static_cast<uint8_t>((hooks_.pump != nullptr ? 1 : 0) |
                                (hooks_.message_box != nullptr ? 2 : 0) |
                                (hooks_.open_file != nullptr ? 4 : 0));
  }

 private:
  // With mutex_ held: the events connection and its thread.
  bool StartSession() {
    int fd = Connect(Role::kEvents, token_, true);
    // A service ending after its last client may have taken the connection and closed;
    // the second try starts a new one.
    if (fd < 0) fd = Connect(Role::kEvents, token_, true);
    if (fd < 0) return false;
    up_ = true;
    events_fd_ = fd;
    hooks_sent_ = false;
    const uint64_t gen = generation_;
    std::thread([this, fd, gen] { EventsLoop(fd, gen); }).detach();
    return true;
  }

  int Connect(Role role, uint64_t token, bool may_start) {
    const Setting& setting = TheSetting();
    int fd = ConnectToService(setting.socket, kStartWaitMs);
    if (fd < 0 && may_start) fd = StartAndConnect(setting.socket);
    if (fd < 0) return -1;
    Writer hello(Frame::kHello);
    hello.U32(kMagic);
    hello.U32(kProtocolVersion);
    hello.U32(kExportCount);
    hello.U8(static_cast<uint8_t>(role));
    hello.U64(token);
    hello.I64(getpid());
    std::vector<uint8_t> welcome;
    SetReceiveTimeout(fd, kStartWaitMs);
    if (!SafeSend(fd, hello) || !ReceiveFrame(fd, welcome, kMaxHello) ||
        welcome[0] != static_cast<uint8_t>(Frame::kWelcome)) {
      close(fd);
      return -1;
    }
    SetReceiveTimeout(fd, 0);
    return fd;
  }

  // Starts a service and connects to it. A service started while another is starting
  // (another program's) ends at once and leaves the socket to the first, which may not
  // listen yet; one started while the last one is ending finds its lock still held. So
  // this goes on connecting, starting again after each refusal, until the start's bound.
  static int StartAndConnect(const std::string& socket) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartWaitMs);
    for (;;) {
      const bool told = StartService(socket);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return -1;
      const int fd = ConnectToService(socket, static_cast<int>(left.count()));
      if (fd >= 0 || !told) return fd;
      // The service that has the socket is not listening yet.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (Clock::now() >= deadline) return -1;
    }
  }

  bool SendHooks(int fd, uint64_t generation, uint8_t flags);
  void EventsLoop(int fd, uint64_t generation);

  void ForgetAfterFork() {
    // The child is a program of its own: it shares nothing with the parent's session.
    up_ = false;
    ++generation_;
    pending_failure_ = false;
    if (events_fd_ >= 0) close(events_fd_);
    events_fd_ = -1;
    token_ = NewToken();
    windows_.clear();
  }

  std::mutex mutex_;
  // Changed with mutex_ held; read without it on the way of every call.
  std::atomic<uint64_t> generation_{1};
  std::atomic<bool> up_{false};
  std::atomic<bool> pending_failure_{false};
  bool hooks_sent_ = false;
  int events_fd_ = -1;
  uint64_t token_ = NewToken();
  std::mutex tables_;
  std::map<uint16_t, Window> windows_;
  Hooks hooks_;
};

Hooks CurrentHooksOfSession() { return Session::Get().CurrentHooks(); }

// Runs one callback of the service and writes its answer; false for a malformed one.
bool HandleCallback(Reader& r, Writer& answer) {
  Session& session = Session::Get();
  const auto kind = static_cast<CallbackKind>(r.U8());
  switch (kind) {
    case CallbackKind::kWindow: {
      const auto window = static_cast<uint16_t>(r.I64());
      const auto message = static_cast<uint16_t>(r.I64());
      const auto wparam = static_cast<uint16_t>(r.I64());
      const intptr_t lparam = static_cast<intptr_t>(r.I64());
      const uint8_t has_text = r.U8();
      const std::string text = has_text == 1 ? r.Text(kMaxText) : std::string();
      if (!r.AtEnd() || has_text > 1) return false;
      const Window target = session.FindWindow(window);
      intptr_t result = 0;
      if (target.proc != nullptr) {
        result = target.proc(window, message, wparam,
                             has_text == 1 ? reinterpret_cast<intptr_t>(text.c_str()) : lparam,
                             target.user);
      }
      answer.I64(static_cast<int64_t>(result));
      return true;
    }
    case CallbackKind::kPump: {
      if (!r.AtEnd()) return false;
      const Hooks hooks = session.CurrentHooks();
      if (hooks.pump != nullptr) hooks.pump(hooks.pump_user);
      return true;
    }
    case CallbackKind::kMessageBox: {
      const auto owner = static_cast<uint16_t>(r.I64());
      const std::string text = r.Text(kMaxText);
      const std::string caption = r.Text(kMaxText);
      const auto style = static_cast<unsigned>(r.I64());
      const auto help_id = static_cast<unsigned>(r.I64());
      if (!r.AtEnd()) return false;
      const Hooks hooks = session.CurrentHooks();
      const int result = hooks.message_box != nullptr
                             ? hooks.message_box(owner, text.c_str(), caption.c_str(), style,
                                                 help_id, hooks.message_box_user)
                             : SafeMessageBoxAnswer(style);
      answer.I64(result);
      return true;
    }
    case CallbackKind::kOpenFile: {
      const auto owner = static_cast<uint16_t>(r.I64());
      const std::string title = r.Text(kMaxText);
      const std::string filter = r.Text(kMaxText);
      const std::string dir = r.Text(kMaxText);
      const std::string name = r.Text(kMaxText);
      const uint64_t capacity = r.U64();
      if (!r.AtEnd() || capacity == 0 || capacity > kMaxText) return false;
      const Hooks hooks = session.CurrentHooks();
      std::string chosen(capacity, '\0');
      int ok = 0;
      if (hooks.open_file != nullptr) {
        ok = hooks.open_file(owner, title.c_str(), filter.c_str(), dir.c_str(), name.c_str(),
                             chosen.data(), chosen.size(), hooks.open_file_user);
      }
      chosen.back() = '\0';
      chosen.resize(std::char_traits<char>::length(chosen.c_str()));
      const bool picked = ok != 0 && !chosen.empty();
      answer.U8(picked ? 1 : 0);
      if (picked) answer.Text(chosen);
      return true;
    }
  }
  return false;
}

// Reads until the reply of the call in progress on `fd`, running the callbacks that come
// first.
bool AwaitReply(int fd, uint64_t generation, std::vector<uint8_t>& reply) {
  std::vector<uint8_t> frame;
  FrameReader* const reader =
      t_connection.fd == fd && t_connection.reader ? t_connection.reader.get() : nullptr;
  for (;;) {
    if (reader != nullptr ? reader->Next(frame) != FrameReader::Got::kFrame
                          : !ReceiveFrame(fd, frame)) {
      return false;
    }
    Reader r(frame.data() + 1, frame.size() - 1);
    const auto type = static_cast<Frame>(frame[0]);
    if (type == Frame::kReply) {
      reply.assign(frame.begin() + 1, frame.end());
      return true;
    }
    if (type != Frame::kCallback) return false;
    Writer answer(Frame::kReturn);
    if (!HandleCallback(r, answer)) return false;
    // The callback's own calls may have found the service gone.
    if (t_connection.dead || t_connection.generation != generation) return false;
    if (!SafeSend(fd, answer)) return false;
  }
}

// One call on this thread's connection, counted in its depth.
bool CallOn(int fd, uint64_t generation, const Writer& request, std::vector<uint8_t>& reply) {
  ThreadConnection& t = t_connection;
  ++t.depth;
  const bool ok = SafeSend(fd, request) && AwaitReply(fd, generation, reply);
  --t.depth;
  if (!ok) Session::Get().Broken(generation, false);
  if (t.depth == 0 && t.dead && t.owned && t.fd >= 0) t.Close();
  return ok;
}

bool Session::SendHooks(int fd, uint64_t generation, uint8_t flags) {
  Writer request = StartCall(static_cast<uint32_t>(HostOp::kSetHooks));
  request.U8(flags & 1);
  request.U8((flags >> 1) & 1);
  request.U8((flags >> 2) & 1);
  std::vector<uint8_t> reply;
  return CallOn(fd, generation, request, reply);
}

void Session::EventsLoop(int fd, uint64_t generation) {
  ThreadConnection& t = t_connection;
  t.fd = fd;
  t.generation = generation;
  t.owned = false;
  std::vector<uint8_t> frame;
  while (ReceiveFrame(fd, frame)) {
    if (static_cast<Frame>(frame[0]) != Frame::kCallback) break;
    Reader r(frame.data() + 1, frame.size() - 1);
    Writer answer(Frame::kReturn);
    ++t.depth;
    const bool handled = HandleCallback(r, answer);
    --t.depth;
    if (!handled || t.dead || !SafeSend(fd, answer)) break;
  }
  Broken(generation, true);
  t.fd = -1;
  close(fd);
}

bool HostCall(HostOp op, const Writer* arguments, std::vector<uint8_t>& reply) {
  Writer request = StartCall(static_cast<uint32_t>(op));
  if (arguments != nullptr) {
    const auto& bytes = arguments->bytes();
    for (size_t i = 1; i < bytes.size(); ++i) request.U8(bytes[i]);
  }
  return CallService(request, reply);
}

int64_t HostCallNumber(HostOp op, const Writer* arguments, int64_t failure) {
  std::vector<uint8_t> reply;
  if (!HostCall(op, arguments, reply)) return failure;
  Reader r(reply);
  const int64_t value = r.I64();
  if (!r.AtEnd()) {
    ReplyWasMalformed();
    return failure;
  }
  return value;
}

}  // namespace

bool ServiceInUse() { return TheSetting().mode != Mode::kOff; }

bool CallService(const Writer& request, std::vector<uint8_t>& reply) {
  Session& session = Session::Get();
  if (t_connection.depth == 0 && session.TakePendingFailure()) return false;
  int fd = -1;
  uint64_t generation = 0;
  if (!session.Acquire(fd, generation)) {
    session.FailureReported();
    return false;
  }
  if (!CallOn(fd, generation, request, reply)) {
    session.FailureReported();
    return false;
  }
  return true;
}

void ReplyWasMalformed() {
  if (t_connection.fd >= 0) Session::Get().Broken(t_connection.generation, false);
}

uint16_t ClientCreateWindow(SorcomWindowProc proc, void* user) {
  if (!ServiceInUse()) return local::SorcomCreateWindow(proc, user);
  if (proc == nullptr) return 0;
  const int64_t handle = HostCallNumber(HostOp::kCreateWindow, nullptr, 0);
  if (handle <= 0 || handle > 0xFFFF) return 0;
  Session::Get().AddWindow(static_cast<uint16_t>(handle), proc, user);
  return static_cast<uint16_t>(handle);
}

void ClientDestroyWindow(uint16_t window) {
  if (!ServiceInUse()) return local::SorcomDestroyWindow(window);
  Session::Get().RemoveWindow(window);
  Writer arguments(Frame::kCall);
  arguments.I64(window);
  std::vector<uint8_t> reply;
  HostCall(HostOp::kDestroyWindow, &arguments, reply);
}

namespace {

void UpdateHooks(const Hooks& hooks) {
  Session& session = Session::Get();
  session.SetHooks(hooks);
  Writer arguments(Frame::kCall);
  const uint8_t flags = session.HookFlags();
  arguments.U8(flags & 1);
  arguments.U8((flags >> 1) & 1);
  arguments.U8((flags >> 2) & 1);
  std::vector<uint8_t> reply;
  HostCall(HostOp::kSetHooks, &arguments, reply);
}

}  // namespace

namespace {

// Installs one handler of the program: kept here, and its presence told to the service.
template <typename Handler>
void SetHook(Handler Hooks::*slot, void* Hooks::*user_slot, Handler handler, void* user) {
  Hooks hooks = Session::Get().CurrentHooks();
  hooks.*slot = handler;
  hooks.*user_slot = user;
  UpdateHooks(hooks);
}

}  // namespace

void ClientSetMessagePump(SorcomMessagePump pump, void* user) {
  if (!ServiceInUse()) return local::SorcomSetMessagePump(pump, user);
  SetHook(&Hooks::pump, &Hooks::pump_user, pump, user);
}

void ClientSetMessageBoxHandler(SorcomMessageBoxHandler handler, void* user) {
  if (!ServiceInUse()) return local::SorcomSetMessageBoxHandler(handler, user);
  SetHook(&Hooks::message_box, &Hooks::message_box_user, handler, user);
}

void ClientSetOpenFileHandler(SorcomOpenFileHandler handler, void* user) {
  if (!ServiceInUse()) return local::SorcomSetOpenFileHandler(handler, user);
  SetHook(&Hooks::open_file, &Hooks::open_file_user, handler, user);
}

int ClientAttach(bool attach) {
  if (!ServiceInUse()) return attach ? local::SorcomAttachClient() : local::SorcomDetachClient();
  return static_cast<int>(
      HostCallNumber(attach ? HostOp::kAttachClient : HostOp::kDetachClient, nullptr, 0));
}

void LoadLibrary() {
  if (!ServiceInUse()) LibraryInstance();
}

}  // namespace sorcom::service
