// See client_session.h.
#include "service/client_session.h"

#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <set>
#include <thread>
#include <tuple>

#include "service/endpoint.h"
#include "service/service_starter.h"

namespace sorcom::service {
namespace {

uint64_t NewToken() {
  uint64_t token = 0;
  if (getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token)) {
    token = static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr));
  }
  return token | 1;
}

std::mutex g_told_mutex;
std::set<std::string> g_told;
std::string g_last_problem;

std::condition_variable g_attached;
bool g_attaching = false;

void NoticeFromStart(const std::string& text) { TellOnce("start-notice:" + text, text); }

}  // namespace

const Identity& ProgramIdentity() {
  static const Identity identity = IdentityFromEnvironment();
  return identity;
}

const std::string& ProgramSocket() {
  static const std::string socket = [] {
    const Setting setting = SettingFromEnvironment();
    return SocketFor(setting.socket, ProgramIdentity());
  }();
  return socket;
}

void TellOnce(const std::string& key, const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(g_told_mutex);
    g_last_problem = text;
    if (!g_told.insert(key).second) return;
  }
  std::fprintf(stderr, "libsorcom: %s\n", text.c_str());
  const HookSet hooks = Session::Get().CurrentHooks();
  if (hooks.message_box != nullptr) {
    hooks.message_box(0, text.c_str(), "SORCOM", SORCOM_MB_OK | SORCOM_MB_ICONSTOP, 0,
                      hooks.message_box_user);
  }
}

std::string LastProblem() {
  std::lock_guard<std::mutex> guard(g_told_mutex);
  return g_last_problem;
}

void ThreadConnection::Open(int call_fd) {
  fd = call_fd;
  reader = std::make_unique<FrameReader>(call_fd);
}

void ThreadConnection::Close() {
  if (fd >= 0 && owned) close(fd);
  fd = -1;
  reader.reset();
}

ThreadConnection& ThisThreadConnection() {
  thread_local ThreadConnection connection;
  return connection;
}

Session& Session::Get() {
  // Never destroyed: calls may still come from threads running at exit.
  static Session* session = [] {
    auto* s = new Session;
    pthread_atfork(nullptr, nullptr, [] { Session::Get().ForgetAfterFork(); });
    SetStartNotice(&NoticeFromStart);
    return s;
  }();
  return *session;
}

Session::Session() : token_(NewToken()) {}

bool Session::Acquire(int& fd, uint64_t& generation) {
  ThreadConnection& t = ThisThreadConnection();
  // Read without the session's lock: a connection the service's end overtakes between
  // these reads fails its call as it would a moment later.
  if (t.fd >= 0 && !t.dead && up_.load() && t.generation == generation_.load()) {
    fd = t.fd;
    generation = t.generation;
    return true;
  }
  if (t.fd >= 0) {
    if (t.depth > 0 || !t.owned) return false;
    t.Close();
  }
  // Outside the session's lock: the message box handler may call the library.
  std::string error;
  if (!EnsurePrivateDirectory(SocketDirectory(ProgramSocket()), error)) {
    TellOnce("directory", "SORCOM cannot reach its service: " + error);
    return false;
  }
  std::unique_lock<std::mutex> guard(mutex_);
  // Another thread is bringing the program back into a new service: its calls first.
  g_attached.wait(guard, [] { return !g_attaching; });
  const bool starting = !up_;
  if (starting && !StartSession()) return false;
  const uint64_t gen = generation_;
  const uint64_t token = token_;
  const bool reattach = starting && served_before_;
  served_before_ = true;
  const bool send_hooks = !hooks_sent_;
  hooks_sent_ = true;
  const uint8_t flags = HookFlags();
  if (reattach) g_attaching = true;
  guard.unlock();
  std::string problem;
  const int call_fd =
      ConnectAndGreet(ProgramSocket(), ProgramIdentity(), Role::kCalls, token, false, problem);
  const auto done = [&] {
    if (!reattach) return;
    std::lock_guard<std::mutex> again(mutex_);
    g_attaching = false;
    g_attached.notify_all();
  };
  if (call_fd < 0) {
    if (!problem.empty()) TellOnce(problem, problem);
    done();
    Broken(gen);
    return false;
  }
  t.Open(call_fd);
  t.generation = gen;
  t.dead = false;
  t.owned = true;
  if (reattach) {
    Reattach(call_fd, gen);
  } else if (send_hooks && flags != 0 && !SendHooks(call_fd, gen, flags)) {
    return false;
  }
  done();
  if (t.fd != call_fd || t.dead) return false;
  fd = call_fd;
  generation = gen;
  return true;
}

void Session::Broken(uint64_t generation) {
  std::lock_guard<std::mutex> guard(mutex_);
  ThreadConnection& t = ThisThreadConnection();
  if (t.fd >= 0 && t.generation == generation && !t.dead) {
    shutdown(t.fd, SHUT_RDWR);
    t.dead = true;
  }
  if (!up_ || generation != generation_) return;
  up_ = false;
  ++generation_;
  if (events_fd_ >= 0) shutdown(events_fd_, SHUT_RDWR);
  events_fd_ = -1;
}

bool Session::StartSession() {
  std::string problem;
  int fd =
      ConnectAndGreet(ProgramSocket(), ProgramIdentity(), Role::kEvents, token_, true, problem);
  // A service ending after its last client may have taken the connection and closed;
  // the second try starts a new one.
  if (fd < 0 && problem.empty()) {
    fd = ConnectAndGreet(ProgramSocket(), ProgramIdentity(), Role::kEvents, token_, true, problem);
  }
  if (fd < 0) {
    TellOnce(problem.empty() ? "unreachable" : problem,
             problem.empty() ? "SORCOM cannot reach its service at " + ProgramSocket() +
                                   " (none answers and none could be started)"
                             : problem);
    return false;
  }
  up_ = true;
  events_fd_ = fd;
  hooks_sent_ = false;
  const uint64_t gen = generation_;
  std::thread([this, fd, gen] { EventsLoop(fd, gen); }).detach();
  return true;
}

namespace {

// A forwarded export run on `fd` as part of bringing the program back: its result.
template <typename Entry, typename... P>
std::optional<typename Entry::Result> Replay(int fd, uint64_t generation, P... args) {
  const std::tuple<P...> tuple(args...);
  Writer request = StartCall(kExportId<Entry>, !kBankQuery<Entry>);
  std::vector<uint8_t> reply;
  if (!Entry::Encode(request, tuple) || !CallOn(fd, generation, request, reply))
    return std::nullopt;
  Reader reader(reply);
  typename Entry::Result result{};
  if (!Entry::Decode(reader, tuple, &result)) return std::nullopt;
  return result;
}

std::optional<int64_t> HostNumber(int fd, uint64_t generation, HostOp op, const Writer* args) {
  Writer request = StartCall(static_cast<uint32_t>(op));
  if (args != nullptr) {
    const auto& bytes = args->bytes();
    for (size_t i = 1; i < bytes.size(); ++i) request.U8(bytes[i]);
  }
  std::vector<uint8_t> reply;
  if (!CallOn(fd, generation, request, reply)) return std::nullopt;
  Reader r(reply);
  const int64_t value = r.I64();
  if (!r.AtEnd()) return std::nullopt;
  return value;
}

}  // namespace

void Session::Reattach(int fd, uint64_t generation) {
  std::vector<std::pair<std::string, uint16_t>> names;
  std::vector<uint16_t> windows;
  std::optional<std::pair<int16_t, uint16_t>> owner;
  bool scanned;
  int attaches;
  {
    std::lock_guard<std::mutex> guard(tables_);
    names = registered_;
    for (const auto& [handle, entry] : windows_) windows.push_back(handle);
    owner = owner_;
    scanned = scanned_;
    attaches = attaches_;
  }
  const uint8_t flags = HookFlags();
  if (flags != 0) SendHooks(fd, generation, flags);
  std::map<uint16_t, uint16_t> map;
  for (const auto& [name, number] : names) {
    const auto got = Replay<SorcomRegisterWindowMessage_export>(fd, generation, name.c_str());
    if (got && *got != 0 && *got != number) map[*got] = number;
  }
  std::vector<uint16_t> lost;
  for (uint16_t handle : windows) {
    Writer args(Frame::kCall);
    args.I64(handle);
    const auto made = HostNumber(fd, generation, HostOp::kCreateWindowAt, &args);
    if (!made || *made != handle) lost.push_back(handle);
  }
  for (int i = 0; i < attaches; ++i) HostNumber(fd, generation, HostOp::kAttachClient, nullptr);
  if (owner) Replay<SORCOMSETOWNER_export>(fd, generation, owner->first, owner->second);
  if (scanned) Replay<SORCOMGETSORVELLOSYNTHCOUNT_export>(fd, generation);
  {
    std::lock_guard<std::mutex> guard(tables_);
    message_map_ = std::move(map);
    for (uint16_t handle : lost) windows_.erase(handle);
  }
  for (uint16_t handle : lost) {
    TellOnce("window " + std::to_string(handle),
             "the SORCOM service was started anew and window " + std::to_string(handle) +
                 " of this program could not be made again; it gets no more notifications");
  }
}

bool Session::SendHooks(int fd, uint64_t generation, uint8_t flags) {
  Writer request = StartCall(static_cast<uint32_t>(HostOp::kSetHooks));
  request.U8(flags & 1);
  request.U8((flags >> 1) & 1);
  request.U8((flags >> 2) & 1);
  std::vector<uint8_t> reply;
  return CallOn(fd, generation, request, reply);
}

void Session::ForgetAfterFork() {
  // The child is a program of its own: it shares nothing with the parent's session.
  up_ = false;
  ++generation_;
  served_before_ = false;
  g_attaching = false;
  if (events_fd_ >= 0) close(events_fd_);
  events_fd_ = -1;
  token_ = NewToken();
  windows_.clear();
  registered_.clear();
  message_map_.clear();
  owner_.reset();
  scanned_ = false;
  attaches_ = 0;
}

void Session::AddWindow(uint16_t handle, SorcomWindowProc proc, void* user) {
  std::lock_guard<std::mutex> guard(tables_);
  windows_[handle] = WindowEntry{proc, user};
}

void Session::RemoveWindow(uint16_t handle) {
  std::lock_guard<std::mutex> guard(tables_);
  windows_.erase(handle);
}

WindowEntry Session::FindWindow(uint16_t handle) {
  std::lock_guard<std::mutex> guard(tables_);
  auto it = windows_.find(handle);
  return it != windows_.end() ? it->second : WindowEntry{};
}

HookSet Session::CurrentHooks() {
  std::lock_guard<std::mutex> guard(tables_);
  return hooks_;
}

void Session::SetHooks(const HookSet& hooks) {
  {
    std::lock_guard<std::mutex> guard(tables_);
    hooks_ = hooks;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  hooks_sent_ = false;
}

uint8_t Session::HookFlags() {
  std::lock_guard<std::mutex> guard(tables_);
  return static_cast<uint8_t>((hooks_.pump != nullptr ? 1 : 0) |
                              (hooks_.message_box != nullptr ? 2 : 0) |
                              (hooks_.open_file != nullptr ? 4 : 0));
}

void Session::NoteRegistered(const std::string& name, uint16_t number) {
  std::lock_guard<std::mutex> guard(tables_);
  for (const auto& entry : registered_) {
    if (entry.second == number) return;
  }
  registered_.emplace_back(name, number);
}

void Session::NoteOwner(int16_t owner, uint16_t window) {
  std::lock_guard<std::mutex> guard(tables_);
  owner_.emplace(owner, window);
}

void Session::NoteScan() {
  std::lock_guard<std::mutex> guard(tables_);
  scanned_ = true;
}

void Session::NoteAttach(int delta) {
  std::lock_guard<std::mutex> guard(tables_);
  attaches_ = std::max(0, attaches_ + delta);
}

uint16_t Session::ProgramMessage(uint16_t service_number) {
  std::lock_guard<std::mutex> guard(tables_);
  auto it = message_map_.find(service_number);
  return it != message_map_.end() ? it->second : service_number;
}

}  // namespace sorcom::service
