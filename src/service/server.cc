// The service: the listener, the programs and their connections, the callbacks sent back
// to the clients, and the end after the last client.
//
// A calls connection is served by one thread that reads a call and runs it itself, with
// no hand-off. A thread that sends a callback on it stands on the connection's stack of
// waiters and reads the socket itself until the answer comes (calls made inside the
// callback it runs itself, nested in the call it serves): on a calls connection only
// the thread serving the top waiter, or else the connection's own thread, ever reads.
// While a call runs, the service's watcher sees the client hang up (nobody reads then).
// An events connection is written by other programs' calls: its thread is its reader and
// hands every frame that arrives to the top waiter.
#include "service/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "frame/app.h"
#include "platform/posix_platform.h"
#include "platform/task_lock.h"
#include "service/bank_queries.h"
#include "service/endpoint.h"
#include "service/protocol.h"

namespace sorcom {
CSorcomApp& LibraryInstance();
}

namespace sorcom::service {
namespace {

using ServeFn = bool (*)(Reader&, Writer&);
const ServeFn kServe[] = {
#define SORCOM_EXPORT(NAME, ...) &NAME##_export::Serve,
#include "service/export_table.inc"
#undef SORCOM_EXPORT
};
static_assert(sizeof kServe / sizeof kServe[0] == kExportCount);

constexpr int kHelloTimeoutMs = 5000;
// How long a new service waits for its first program: as long as a client waits for a
// service it started.
constexpr int kFirstClientMs = 10000;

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
  bool dead = false;
  bool executing = false;  // a call of this connection's thread runs
  bool halted = false;     // the service halted that call because the client went away
  bool raising = false;    // that halt is being raised right now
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

// The connection whose call this thread is running.
thread_local Connection* t_current = nullptr;
// The callback whose inner calls this thread is running (null: none).
thread_local const Waiter* t_serving = nullptr;
// The programs that left a notification of this thread's call unanswered: the call sends
// them no more.
thread_local std::set<const Program*> t_unanswered;

// A notification that gets no answer for this long counts as answered with 0.
constexpr auto kNotifyTimeout = std::chrono::seconds(3);
// Set when this thread halted the call it runs because a client went away.
thread_local bool t_halted = false;

PosixPlatform& Host() { return static_cast<PosixPlatform&>(LibraryInstance().platform()); }

void RaiseHalt() {
  CSorcomApp& app = LibraryInstance();
  TaskGuard guard(app.lock());
  app.m_bHalt = 1;
}

void ClearHalt() {
  CSorcomApp& app = LibraryInstance();
  TaskGuard guard(app.lock());
  app.m_bHalt = 0;
}

// A callback whose client went away: the operation that made it ends as a halt ends it.
void CallbackLost() {
  if (t_halted) return;
  t_halted = true;
  RaiseHalt();
}

class Registry {
 public:
  // Adds a connection to its program (made on its first connection); null when refused.
  std::shared_ptr<Program> Join(uint64_t token, pid_t pid, Role role,
                                const std::shared_ptr<Connection>& connection) {
    bool first_elsewhere = false;
    std::shared_ptr<Program> program;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto it = programs_.find(token);
      if (it != programs_.end()) {
        program = it->second;
        if (program->pid != pid) return nullptr;
      } else {
        program = std::make_shared<Program>();
        program->token = token;
        program->pid = pid;
        programs_[token] = program;
        first_elsewhere = programs_.size() > 1;
      }
      if (role == Role::kEvents) {
        if (program->events) return nullptr;
        program->events = connection;
      }
      ++program->connections;
    }
    // The library counts the first program as the process that loaded it.
    if (first_elsewhere) Host().AttachClient();
    return program;
  }

  // A connection ended; when it was its program's last, the program goes.
  void Leave(const std::shared_ptr<Connection>& connection) {
    std::shared_ptr<Program> program = connection->program;
    if (!program) return;
    std::vector<uint16_t> windows;
    int detaches = 0;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (program->events == connection) program->events.reset();
      if (--program->connections > 0) return;
      programs_.erase(program->token);
      windows.assign(program->windows.begin(), program->windows.end());
      for (uint16_t w : windows) owners_.erase(w);
      detaches = program->attaches + (programs_.empty() ? 0 : 1);
      program->windows.clear();
      program->attaches = 0;
    }
    for (uint16_t w : windows) local::SorcomDestroyWindow(w);
    for (int i = 0; i < detaches; ++i) Host().DetachClient();
  }

  void AddWindow(const std::shared_ptr<Program>& program, uint16_t window) {
    std::lock_guard<std::mutex> guard(mutex_);
    program->windows.insert(window);
    owners_[window] = program;
  }
  bool RemoveWindow(const std::shared_ptr<Program>& program, uint16_t window) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (program->windows.erase(window) == 0) return false;
    owners_.erase(window);
    return true;
  }
  std::shared_ptr<Program> OwnerOf(uint16_t window) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = owners_.find(window);
    return it != owners_.end() ? it->second.lock() : nullptr;
  }
  std::shared_ptr<Connection> EventsOf(const std::shared_ptr<Program>& program) {
    std::lock_guard<std::mutex> guard(mutex_);
    return program->events;
  }
  void SetHooks(const std::shared_ptr<Program>& program, bool pump, bool box, bool file) {
    std::lock_guard<std::mutex> guard(mutex_);
    program->pump = pump;
    program->message_box = box;
    program->open_file = file;
  }
  struct HookFlags {
    bool pump, message_box, open_file;
  };
  HookFlags HooksOf(const Program& program) {
    std::lock_guard<std::mutex> guard(mutex_);
    return {program.pump, program.message_box, program.open_file};
  }
  int Attach(const std::shared_ptr<Program>& program, bool attach) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!attach && program->attaches == 0) return Host().GetModuleUsage();
      program->attaches += attach ? 1 : -1;
    }
    return attach ? Host().AttachClient() : Host().DetachClient();
  }

 private:
  std::mutex mutex_;
  std::map<uint64_t, std::shared_ptr<Program>> programs_;
  std::map<uint16_t, std::weak_ptr<Program>> owners_;
};

Registry& Programs() {
  static Registry* registry = new Registry;
  return *registry;
}

uint16_t g_status_message = 0;

bool Execute(Connection& c, const std::vector<uint8_t>& frame, Writer& reply);
bool KeepOwnDirectory();

enum class Outcome { kAnswered, kLost, kUnanswered };

struct Answer {
  Outcome outcome = Outcome::kLost;
  std::vector<uint8_t> frame;  // the answer's values, after its type byte
};

// Serves `waiter`'s frames on this thread until its answer: calls made inside the
// callback run here, nested in the call this thread serves. `deadline` (when set) bounds
// each wait for the client's next frame.
Answer Serve(Connection& c, const std::shared_ptr<Waiter>& waiter,
             std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    std::vector<uint8_t> frame;
    if (c.role == Role::kCalls) {
      // This thread is the connection's reader until the answer.
      const FrameReader::Got got = c.in.Next(frame, kMaxFrame, deadline);
      if (got == FrameReader::Got::kTimeout) {
        std::lock_guard<std::mutex> guard(c.mutex);
        waiter->abandoned = true;
        ++c.abandoned;
        return {Outcome::kUnanswered, {}};
      }
      if (got == FrameReader::Got::kEnd) return {Outcome::kLost, {}};
    } else {
      std::unique_lock<std::mutex> guard(c.mutex);
      const auto ready = [&] { return waiter->dead || !waiter->frames.empty(); };
      if (deadline) {
        if (!waiter->cv.wait_until(guard, *deadline, ready)) {
          waiter->abandoned = true;
          ++c.abandoned;
          return {Outcome::kUnanswered, {}};
        }
      } else {
        waiter->cv.wait(guard, ready);
      }
      if (waiter->frames.empty()) return {Outcome::kLost, {}};
      frame = std::move(waiter->frames.front());
      waiter->frames.pop_front();
    }
    const auto type = static_cast<Frame>(frame[0]);
    if (type == Frame::kReturn) {
      frame.erase(frame.begin());
      return {Outcome::kAnswered, std::move(frame)};
    }
    if (type != Frame::kCall) return {Outcome::kLost, {}};
    const Waiter* const outer = t_serving;
    t_serving = waiter.get();
    Writer reply(Frame::kReply);
    const bool ok = Execute(c, frame, reply);
    t_serving = outer;
    if (!ok || !c.Send(reply)) return {Outcome::kLost, {}};
    if (deadline) *deadline = std::chrono::steady_clock::now() + kNotifyTimeout;
  }
}

void Leave(Connection& c, const std::shared_ptr<Waiter>& waiter) {
  std::lock_guard<std::mutex> guard(c.mutex);
  c.waiters.erase(std::remove(c.waiters.begin(), c.waiters.end(), waiter), c.waiters.end());
  if (waiter->abandoned && --c.abandoned == 0) c.in_step.notify_all();
}

// An abandoned callback: served on a thread of its own until the client's late answer,
// which is dropped, so the connection is in step again afterwards.
void FinishLater(const std::shared_ptr<Connection>& c, const std::shared_ptr<Waiter>& waiter) {
  try {
    std::thread([c, waiter] {
      if (!KeepOwnDirectory() || Serve(*c, waiter, std::nullopt).outcome != Outcome::kAnswered) {
        c->Drop();
      }
      Leave(*c, waiter);
    }).detach();
  } catch (...) {
    c->Drop();
    Leave(*c, waiter);
  }
}

// Whether this thread may send a callback on `c` now: not while an abandoned callback
// still owes its answer there (the client is inside it), except from inside that
// callback's own calls.
bool InStep(Connection& c) {
  std::lock_guard<std::mutex> guard(c.mutex);
  return c.abandoned == 0 || (!c.waiters.empty() && c.waiters.back().get() == t_serving);
}

// Whether this thread reads calls connection `c` for an outer callback of `c`.
bool ServesOuterCallback(Connection& c) {
  if (c.role != Role::kCalls || t_serving == nullptr) return false;
  std::lock_guard<std::mutex> guard(c.mutex);
  return std::any_of(c.waiters.begin(), c.waiters.end(),
                     [](const std::shared_ptr<Waiter>& w) { return w.get() == t_serving; });
}

// Sends a callback on `c` and waits for its answer, running the calls that come first.
// With `bounded`, a client that stays silent for kNotifyTimeout leaves it unanswered.
Answer RoundTrip(Connection& c, const Writer& callback, bool bounded = false) {
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard<std::mutex> guard(c.mutex);
    if (c.dead) return {Outcome::kLost, {}};
    c.waiters.push_back(waiter);
  }
  if (!c.Send(callback)) {
    c.Drop();
    Leave(c, waiter);
    return {Outcome::kLost, {}};
  }
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (bounded) deadline = std::chrono::steady_clock::now() + kNotifyTimeout;
  Answer answer = Serve(c, waiter, deadline);
  if (answer.outcome == Outcome::kUnanswered) {
    // Only a callback that no other callback of this calls connection is waiting around
    // can be left to a thread of its own: otherwise this thread reads the connection
    // again for the outer one while that thread reads it for this one. The client that
    // went silent there loses the connection instead.
    if (!ServesOuterCallback(c)) {
      FinishLater(c.shared_from_this(), waiter);
      return answer;
    }
    answer.outcome = Outcome::kLost;
  }
  if (answer.outcome == Outcome::kLost) c.Drop();
  Leave(c, waiter);
  return answer;
}

// ---- Callbacks: the hooks of the service's platform and its windows ----

// A callback answered by one number; nullopt (the call then takes the safe default) when
// the client went away or answered something else.
std::optional<int64_t> NumberAnswer(Connection& c, const Writer& callback, bool bounded = false) {
  const Answer answer = RoundTrip(c, callback, bounded);
  if (answer.outcome == Outcome::kAnswered) {
    Reader r(answer.frame);
    const int64_t result = r.I64();
    if (r.AtEnd()) return result;
    c.Drop();
  }
  if (answer.outcome == Outcome::kUnanswered) {
    t_unanswered.insert(c.program.get());
    return 0;
  }
  CallbackLost();
  return std::nullopt;
}

// A long operation yields after every item; the client's pump is run at the first yield
// of a call and then at most once per kPumpInterval, since each run is a round trip to
// the client (a whole-bank read yields 1536 times). Every yield still lets the other
// programs' calls run: only the client's own pump is spaced out.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

void ServicePump(void*) {
  Connection* c = t_current;
  if (c == nullptr || !Programs().HooksOf(*c->program).pump) return;
  if (std::chrono::steady_clock::now() < c->next_pump || !InStep(*c)) return;
  Writer callback(Frame::kCallback);
  callback.U8(static_cast<uint8_t>(CallbackKind::kPump));
  if (RoundTrip(*c, callback).outcome != Outcome::kAnswered) CallbackLost();
  c->next_pump = std::chrono::steady_clock::now() + kPumpInterval;
}

int ServiceMessageBox(uint16_t owner, const char* text, const char* caption, unsigned style,
                      unsigned help_id, void*) {
  Connection* c = t_current;
  if (c == nullptr || !Programs().HooksOf(*c->program).message_box || !InStep(*c)) {
    return SafeMessageBoxAnswer(style);
  }
  Writer callback(Frame::kCallback);
  callback.U8(static_cast<uint8_t>(CallbackKind::kMessageBox));
  callback.I64(owner);
  callback.Text(text);
  callback.Text(caption);
  callback.I64(style);
  callback.I64(help_id);
  if (const auto answer = NumberAnswer(*c, callback)) return static_cast<int>(*answer);
  return SafeMessageBoxAnswer(style);
}

int ServiceOpenFile(uint16_t owner, const char* title, const char* filter, const char* initial_dir,
                    const char* initial_name, char* chosen, size_t capacity, void*) {
  Connection* c = t_current;
  if (c == nullptr || capacity == 0 || !Programs().HooksOf(*c->program).open_file || !InStep(*c)) {
    return 0;
  }
  Writer callback(Frame::kCallback);
  callback.U8(static_cast<uint8_t>(CallbackKind::kOpenFile));
  callback.I64(owner);
  callback.Text(title);
  callback.Text(filter);
  callback.Text(initial_dir);
  callback.Text(initial_name);
  callback.U64(std::min(capacity, kMaxText));
  const Answer answer = RoundTrip(*c, callback);
  if (answer.outcome == Outcome::kAnswered) {
    Reader r(answer.frame);
    const uint8_t picked = r.U8();
    const std::string path = picked == 1 ? r.Text(kMaxText) : std::string();
    if (r.AtEnd() && picked <= 1) {
      if (picked == 0) return 0;
      const size_t n = std::min(path.size(), capacity - 1);
      std::memcpy(chosen, path.data(), n);
      chosen[n] = '\0';
      return 1;
    }
    c->Drop();
  }
  CallbackLost();
  return 0;
}

intptr_t ServiceWindowProc(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam,
                           void*) {
  std::shared_ptr<Program> owner = Programs().OwnerOf(window);
  // A program that left one of this call's notifications unanswered gets no more of them.
  if (!owner || t_unanswered.count(owner.get()) != 0) return 0;
  // The owner's own call in progress takes its window's messages on its thread; any other
  // call's go to the owner's events connection.
  std::shared_ptr<Connection> events;
  Connection* target = nullptr;
  if (t_current != nullptr && t_current->program == owner) {
    target = t_current;
  } else {
    events = Programs().EventsOf(owner);
    target = events.get();
  }
  if (target == nullptr || !InStep(*target)) return 0;
  Writer callback(Frame::kCallback);
  callback.U8(static_cast<uint8_t>(CallbackKind::kWindow));
  callback.I64(window);
  callback.I64(message);
  callback.I64(wparam);
  const bool text = message == g_status_message && lparam != 0;
  callback.I64(text ? 0 : static_cast<int64_t>(lparam));
  callback.U8(text ? 1 : 0);
  if (text) callback.Text(reinterpret_cast<const char*>(lparam));
  if (const auto answer = NumberAnswer(*target, callback, true)) {
    return static_cast<intptr_t>(*answer);
  }
  return 0;
}

// ---- Calls ----

bool HostOperation(Connection& c, HostOp op, Reader& r, Writer& reply) {
  const std::shared_ptr<Program>& program = c.program;
  switch (op) {
    case HostOp::kCreateWindow: {
      if (!r.AtEnd()) return false;
      const uint16_t window = local::SorcomCreateWindow(&ServiceWindowProc, nullptr);
      if (window != 0) Programs().AddWindow(program, window);
      reply.I64(window);
      return true;
    }
    case HostOp::kDestroyWindow: {
      const auto window = static_cast<uint16_t>(r.I64());
      if (!r.AtEnd()) return false;
      // Only the program that made a window destroys it.
      if (Programs().RemoveWindow(program, window)) local::SorcomDestroyWindow(window);
      return true;
    }
    case HostOp::kSetHooks: {
      const uint8_t pump = r.U8();
      const uint8_t box = r.U8();
      const uint8_t file = r.U8();
      if (!r.AtEnd() || pump > 1 || box > 1 || file > 1) return false;
      Programs().SetHooks(program, pump == 1, box == 1, file == 1);
      return true;
    }
    case HostOp::kAttachClient:
    case HostOp::kDetachClient:
      if (!r.AtEnd()) return false;
      reply.I64(Programs().Attach(program, op == HostOp::kAttachClient));
      return true;
  }
  return false;
}

// The working directory of this thread (each thread running calls has its own, so that
// relative file names mean in a call what they mean in its caller's process).
// A thread stays in the directory of the last call it ran: a call whose caller is in
// that same directory changes nothing. Until its first call (t_directory empty) a thread
// is in the service's own directory, "/".
thread_local std::string t_directory;
thread_local bool t_own_directory = false;

// This thread's working directory is its own from here on (false when it cannot be).
bool KeepOwnDirectory() {
  if (!t_own_directory && unshare(CLONE_FS) != 0) return false;
  t_own_directory = true;
  // A thread starts in its creator's directory.
  t_directory.clear();
  (void)!chdir("/");
  return true;
}

void EnterDirectory(std::string_view directory) {
  if (directory == t_directory) return;
  t_directory.assign(directory);
  // A directory the caller cannot give (too long, gone) leaves relative names to fail.
  if (chdir(t_directory.empty() ? "/" : t_directory.c_str()) != 0) (void)!chdir("/");
}

// Runs one call frame, its answer into `reply` (a fresh kReply frame); false for a frame
// that is malformed or fails its checks.
bool Execute(Connection& c, const std::vector<uint8_t>& frame, Writer& reply) {
  Connection* const outer = t_current;
  t_current = &c;
  Reader r(frame.data() + 1, frame.size() - 1);
  const uint32_t op = r.U32();
  // A call made inside a callback runs in its own caller's directory and gives the call
  // around it back its own afterwards.
  // A bank query reads no file: it keeps whatever directory the thread is in.
  const bool bank_query = IsBankQuery(op);
  std::string outer_directory;
  if (outer != nullptr && !bank_query) outer_directory = t_directory;
  const std::string_view directory = r.TextView(kMaxText);
  if (!bank_query) EnterDirectory(directory);
  bool ok = false;
  try {
    if (op < kExportCount) {
      CSorcomApp& app = LibraryInstance();
      // The halt request takes effect at once, also while another program's operation
      // holds the library lock: that operation stops at its next check. The halt then
      // goes on under the lock as in one process.
      if (op == kExportId<SORCOMHALTALLPROCESSES_export> && Host().GetModuleUsage() > 1) {
        app.m_bHalt = 1;
      }
      // One hold across the export and the measuring of what it wrote; shared for a
      // bank query, so that reads of the banks run side by side.
      if (bank_query) {
        SharedTaskGuard guard(app.lock());
        ok = kServe[op](r, reply);
      } else {
        TaskGuard guard(app.lock());
        ok = kServe[op](r, reply);
      }
    } else {
      ok = HostOperation(c, static_cast<HostOp>(op), r, reply);
    }
  } catch (...) {
    ok = false;
  }
  t_current = outer;
  if (outer != nullptr && !bank_query) EnterDirectory(outer_directory);
  return ok;
}

// The connection ended (its client hung up, or its reader saw the end): its waiters
// give up, and a call still running is halted as a halt request ends it.
void MarkDead(Connection& c) {
  bool halt = false;
  {
    std::lock_guard<std::mutex> guard(c.mutex);
    c.dead = true;
    for (const auto& w : c.waiters) {
      w->dead = true;
      w->cv.notify_all();
    }
    c.in_step.notify_all();
    if (c.executing && !c.halted) {
      c.halted = true;
      c.raising = true;
      halt = true;
    }
  }
  if (!halt) return;
  // After the waiters woke: the call may hold the library lock while it waits for them.
  RaiseHalt();
  bool finished;
  {
    std::lock_guard<std::mutex> guard(c.mutex);
    c.raising = false;
    finished = !c.executing;
  }
  // The call ended while the halt was being raised: nothing is left for it to stop.
  if (finished) ClearHalt();
}

// The watcher: one thread of the service that sees a calls connection's client hang up
// while nobody reads the connection (its thread runs a call that sends no callback).
// A connection is watched from its first call to its end; that costs no system call per
// call. A hang-up seen during a call is handled on a thread of its own, since raising
// the halt waits for the library lock.
class Watcher {
 public:
  void Watch(const std::shared_ptr<Connection>& c) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (epoll_ < 0 && !Start()) return;
    const uint64_t id = ++next_id_;
    epoll_event event{};
    event.events = EPOLLRDHUP;  // the peer's end; hang-ups and errors are always reported
    event.data.u64 = id;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, c->fd, &event) != 0) return;
    watched_[id] = c;
    ids_[c.get()] = id;
  }
  void Forget(Connection& c) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = ids_.find(&c);
    if (it == ids_.end()) return;
    watched_.erase(it->second);
    ids_.erase(it);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
  }

 private:
  bool Start() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return false;
    try {
      std::thread([this] { Run(); }).detach();
    } catch (...) {
      close(epoll_);
      epoll_ = -1;
      return false;
    }
    return true;
  }
  void Run() {
    epoll_event events[16];
    for (;;) {
      const int n = epoll_wait(epoll_, events, 16, -1);
      if (n < 0 && errno != EINTR) return;
      for (int i = 0; i < n; ++i) {
        std::shared_ptr<Connection> c;
        {
          std::lock_guard<std::mutex> guard(mutex_);
          // A copy: epoll_event is packed, so its field may not be bound as a reference.
          const uint64_t id = events[i].data.u64;
          auto it = watched_.find(id);
          if (it == watched_.end()) continue;
          c = it->second.lock();
          watched_.erase(it);
          if (c) {
            ids_.erase(c.get());
            epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
          }
        }
        if (c) HungUp(c);
      }
    }
  }
  static void HungUp(const std::shared_ptr<Connection>& c) {
    bool running;
    {
      std::lock_guard<std::mutex> guard(c->mutex);
      running = c->executing;
    }
    // Between calls the connection's thread sees the end itself.
    if (!running) return;
    try {
      std::thread([c] { MarkDead(*c); }).detach();
    } catch (...) {
      MarkDead(*c);
    }
  }

  std::mutex mutex_;
  int epoll_ = -1;
  uint64_t next_id_ = 0;
  std::map<uint64_t, std::weak_ptr<Connection>> watched_;
  std::map<const Connection*, uint64_t> ids_;
};

Watcher& TheWatcher() {
  static Watcher* watcher = new Watcher;
  return *watcher;
}

// Runs one call of a calls connection on this, the connection's thread, and sends its
// reply; false when the connection is to end.
bool RunCall(Connection& c, const std::vector<uint8_t>& frame, Writer& reply) {
  {
    std::lock_guard<std::mutex> guard(c.mutex);
    if (c.dead) return false;
    c.executing = true;
  }
  t_halted = false;
  if (!t_unanswered.empty()) t_unanswered.clear();
  c.next_pump = {};
  reply.Reset(Frame::kReply);
  const bool ok = Execute(c, frame, reply);
  bool clear;
  {
    std::unique_lock<std::mutex> guard(c.mutex);
    c.executing = false;
    // A halt still being raised is cleared by the thread raising it.
    clear = (c.halted && !c.raising) || t_halted;
    c.halted = false;
    // The client may still be inside a callback this call abandoned: the reply waits
    // until its late answer came, or it would be read as the answer of a call made there.
    c.in_step.wait(guard, [&] { return c.dead || c.abandoned == 0; });
  }
  // The halt raised for a client that went away ended that call; it must not end the
  // next program's call too.
  if (clear) ClearHalt();
  t_halted = false;
  return ok && c.Send(reply);
}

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

// The life of one accepted connection.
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
      version != kProtocolVersion || count != kExportCount || role > 1 || hello_pid != pid) {
    close(fd);
    return;
  }
  SetReceiveTimeout(fd, 0);
  auto connection = std::make_shared<Connection>(fd);
  connection->role = static_cast<Role>(role);
  connection->program = Programs().Join(token, pid, connection->role, connection);
  if (!connection->program) return;
  Writer welcome(Frame::kWelcome);
  welcome.I64(getpid());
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

std::atomic<int> g_connections{0};
int g_wake[2] = {-1, -1};
std::mutex g_idle_mutex;
std::condition_variable g_idle;

void Wake() {
  const char byte = 1;
  (void)!write(g_wake[1], &byte, 1);
}

// A connection's thread is done with it (its locals are gone).
void ConnectionEnded() {
  {
    // Notified under the mutex: a waiter that sees no connection left can return (and
    // the process end) only after this thread is done with the condition variable.
    std::lock_guard<std::mutex> guard(g_idle_mutex);
    --g_connections;
    g_idle.notify_all();
  }
  Wake();
}

// Tells the starter that a service now has the socket (`listening`: this one, or another
// that holds it), or, closing without a byte, that none will: the starter then stops
// starting services rather than trying again until its bound.
void SignalReady(int fd, bool listening = true) {
  if (fd < 0) return;
  const char byte = 1;
  if (listening) (void)!write(fd, &byte, 1);
  close(fd);
}

// Takes the lock that one service holds for its life, or gives up at once: another
// service has the socket, or is about to listen at it, or is ending (its starter then
// starts one again).
bool TakeServiceLock(int lock_fd) { return flock(lock_fd, LOCK_EX | LOCK_NB) == 0; }

// The library state of every client, with the callbacks routed to them.
void InstallService() {
  LibraryInstance();
  g_status_message = local::SorcomRegisterWindowMessage("Sorcom Status Message");
  local::SorcomSetMessagePump(&ServicePump, nullptr);
  local::SorcomSetMessageBoxHandler(&ServiceMessageBox, nullptr);
  local::SorcomSetOpenFileHandler(&ServiceOpenFile, nullptr);
}

// Accepts connections, each served on a thread of its own, until no program has been
// connected for `linger_ms` (never when negative).
void AcceptLoop(int listen_fd, int linger_ms) {
  // The linger time runs once a program has come and gone; until the first one connects
  // the service waits as long as its starter waits for it.
  bool served = false;
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int idle = served ? linger_ms : std::max(linger_ms, kFirstClientMs);
    const int timeout = g_connections.load() == 0 && linger_ms >= 0 ? idle : -1;
    const int rc = poll(fds, 2, timeout);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) break;
    if (rc == 0) {
      if (g_connections.load() == 0) break;
      continue;
    }
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      served = true;
      ++g_connections;
      try {
        std::thread([fd] {
          ServeConnection(fd);
          ConnectionEnded();
        }).detach();
      } catch (...) {
        close(fd);
        --g_connections;
      }
    }
  }
}

}  // namespace

int RunServer(const ServerOptions& options) {
  signal(SIGPIPE, SIG_IGN);
  // Holds no directory of its starter's busy; every call runs in its caller's directory.
  (void)!chdir("/");
  std::string error;
  if (!EnsurePrivateDirectory(SocketDirectory(options.socket), error)) {
    std::fprintf(stderr, "sorcomd: %s\n", error.c_str());
    SignalReady(options.ready_fd, false);
    return 1;
  }
  const std::string lock_path = LockPathFor(options.socket);
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    std::fprintf(stderr, "sorcomd: cannot open %s: %s\n", lock_path.c_str(), std::strerror(errno));
    SignalReady(options.ready_fd, false);
    return 1;
  }
  if (!TakeServiceLock(lock_fd)) {
    // Another service holds the socket: the client connects to that one.
    SignalReady(options.ready_fd);
    return 0;
  }
  const int listen_fd = ListenAt(options.socket, error);
  if (listen_fd < 0) {
    std::fprintf(stderr, "sorcomd: %s\n", error.c_str());
    SignalReady(options.ready_fd, false);
    return 1;
  }
  const std::string pid_text = std::to_string(getpid()) + "\n";
  if (ftruncate(lock_fd, 0) == 0) (void)!pwrite(lock_fd, pid_text.data(), pid_text.size(), 0);
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    SignalReady(options.ready_fd, false);
    return 1;
  }

  InstallService();
  SignalReady(options.ready_fd);
  AcceptLoop(listen_fd, options.linger_ms);
  // Gone before the lock is let go, so a new service never finds it removed under it.
  unlink(options.socket.c_str());
  close(listen_fd);
  _exit(0);
}

bool ServeInThisProcess(const std::string& socket, std::string& error) {
  signal(SIGPIPE, SIG_IGN);
  if (!EnsurePrivateDirectory(SocketDirectory(socket), error)) return false;
  const int listen_fd = ListenAt(socket, error);
  if (listen_fd < 0) return false;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "pipe failed";
    close(listen_fd);
    return false;
  }
  InstallService();
  std::thread([listen_fd] { AcceptLoop(listen_fd, -1); }).detach();
  return true;
}

bool WaitForNoConnections(int timeout_ms) {
  std::unique_lock<std::mutex> guard(g_idle_mutex);
  return g_idle.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                         [] { return g_connections.load() == 0; });
}

}  // namespace sorcom::service
