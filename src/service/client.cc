// The client side's calls: sending one call to the service (with one more try when the
// service was gone before the call went out), the host functions kept partly in this
// process, the service's status and end, and the in-process keeping of a state.
#include "service/client.h"

#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "service/client_session.h"
#include "service/endpoint.h"
#include "service/server_library.h"
#include "service/service_starter.h"
#include "service/service_status.h"
#include "service/state_keeper.h"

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

// The depth of in-process calls on this thread: only an outermost one is kept after.
thread_local int t_local_depth = 0;
// Whether this process keeps its state (the keeper is made only then, so a library that
// keeps nothing and is unloaded leaves nothing behind).
std::atomic<bool> g_local_keeper{false};

}  // namespace

bool ServiceInUse() { return TheSetting().mode != Mode::kOff; }

bool CallService(const Writer& request, std::vector<uint8_t>& reply) {
  Session& session = Session::Get();
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = -1;
    uint64_t generation = 0;
    if (!session.Acquire(fd, generation)) return false;
    bool sent = false;
    if (CallOn(fd, generation, request, reply, &sent)) return true;
    // The service went away before the call went out: it never ran, and runs in the next
    // service. Inside a callback the call cannot go elsewhere.
    if (sent || ThisThreadConnection().depth > 0) break;
  }
  TellOnce("lost",
           "a call to the SORCOM service was lost when the service went away (it answered "
           "its failure); the next call brings this program back to a new service");
  return false;
}

void ReplyWasMalformed() {
  ThreadConnection& t = ThisThreadConnection();
  if (t.fd >= 0) Session::Get().Broken(t.generation);
}

void LocalCallBegins() {
  ++t_local_depth;
  static std::once_flag started;
  std::call_once(started, [] {
    const Identity identity = IdentityFromEnvironment();
    if (identity.pace) local::SorcomVirtualSetWirePacing(1);
    const char* state = std::getenv("SORCOM_STATE");
    if (state == nullptr || *state == '\0') return;
    StateKeeper::Options options;
    options.state = identity.state;
    options.holder = "sorcom process " + std::to_string(getpid());
    TheKeeper().Start(options);
    g_local_keeper.store(true);
  });
}

void LocalCallEnds(uint32_t op, std::optional<int64_t> result) {
  if (--t_local_depth == 0 && g_local_keeper.load()) TheKeeper().AfterCall(op, result);
}

void NoteRegisteredMessage(const char* name, uint16_t number) {
  if (name != nullptr) Session::Get().NoteRegistered(name, number);
}
void NoteOwner(int16_t owner, uint16_t window) { Session::Get().NoteOwner(owner, window); }
void NoteSynthScan() { Session::Get().NoteScan(); }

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

void UpdateHooks(const HookSet& hooks) {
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

// Installs one handler of the program: kept here, and its presence told to the service.
template <typename Handler>
void SetHook(Handler HookSet::*slot, void* HookSet::*user_slot, Handler handler, void* user) {
  HookSet hooks = Session::Get().CurrentHooks();
  hooks.*slot = handler;
  hooks.*user_slot = user;
  UpdateHooks(hooks);
}

}  // namespace

void ClientSetMessagePump(SorcomMessagePump pump, void* user) {
  if (!ServiceInUse()) return local::SorcomSetMessagePump(pump, user);
  SetHook(&HookSet::pump, &HookSet::pump_user, pump, user);
}

void ClientSetMessageBoxHandler(SorcomMessageBoxHandler handler, void* user) {
  if (!ServiceInUse()) return local::SorcomSetMessageBoxHandler(handler, user);
  SetHook(&HookSet::message_box, &HookSet::message_box_user, handler, user);
}

void ClientSetOpenFileHandler(SorcomOpenFileHandler handler, void* user) {
  if (!ServiceInUse()) return local::SorcomSetOpenFileHandler(handler, user);
  SetHook(&HookSet::open_file, &HookSet::open_file_user, handler, user);
}

int ClientAttach(bool attach) {
  if (!ServiceInUse()) return attach ? local::SorcomAttachClient() : local::SorcomDetachClient();
  const int64_t count =
      HostCallNumber(attach ? HostOp::kAttachClient : HostOp::kDetachClient, nullptr, 0);
  if (count > 0) Session::Get().NoteAttach(attach ? 1 : -1);
  return static_cast<int>(count);
}

namespace {

void CopyText(char* out, size_t capacity, const std::string& text) {
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// One control call to the service of this program's identity, never starting one: its
// reply, or false when none answers.
bool ControlCall(ControlOp op, std::vector<uint8_t>& reply) {
  std::string problem;
  const int fd =
      ConnectAndGreet(ProgramSocket(), ProgramIdentity(), Role::kControl, 0, false, problem);
  if (fd < 0) return false;
  const Writer request = StartCall(static_cast<uint32_t>(op), false);
  std::vector<uint8_t> frame;
  const bool ok = SendFrame(fd, request.bytes()) && ReceiveFrame(fd, frame) &&
                  frame[0] == static_cast<uint8_t>(Frame::kReply);
  if (ok) reply.assign(frame.begin() + 1, frame.end());
  close(fd);
  return ok;
}

// Whether a service holds the lock of this program's socket.
bool ServiceHoldsLock() {
  const int fd = open(LockPathFor(ProgramSocket()).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return held;
}

}  // namespace

int ClientServiceInfo(SorcomServiceInfo* info) {
  if (info == nullptr) return -1;
  *info = SorcomServiceInfo{};
  if (!ServiceInUse()) {
    info->running = -1;
    info->programs = 1;
    info->pid = getpid();
    const Identity id = IdentityFromEnvironment();
    CopyText(info->backend, sizeof info->backend, id.backend);
    CopyText(info->settings, sizeof info->settings, id.settings);
    StateKeeper& keeper = TheKeeper();
    if (keeper.active()) CopyText(info->state, sizeof info->state, keeper.state());
    info->state_kept = keeper.memory_kept() ? 1 : 0;
    CopyText(info->problem, sizeof info->problem, keeper.problem());
    CSorcomApp& app = LibraryInstance();
    TaskGuard guard(app.lock());
    if (VirtualMidiSystem* devices = ServiceHost().ActiveVirtualMidi()) {
      info->pacing = devices->wire_pacing() ? 1 : 0;
    }
    return 0;
  }
  CopyText(info->socket, sizeof info->socket, ProgramSocket());
  const Identity& id = ProgramIdentity();
  CopyText(info->backend, sizeof info->backend, id.backend);
  CopyText(info->state, sizeof info->state, id.state);
  CopyText(info->settings, sizeof info->settings, id.settings);
  CopyText(info->problem, sizeof info->problem, LastProblem());
  std::vector<uint8_t> reply;
  ServiceStatus status;
  if (!ControlCall(ControlOp::kStatus, reply)) return 0;
  Reader r(reply);
  if (!DecodeStatus(r, status)) return 0;
  info->running = 1;
  info->programs = static_cast<int32_t>(status.programs);
  info->pid = status.pid;
  info->uptime_ms = status.uptime_ms;
  info->pacing = status.pacing ? 1 : 0;
  info->state_kept = status.memory_kept ? 1 : 0;
  info->activated = status.activated ? 1 : 0;
  CopyText(info->socket, sizeof info->socket, status.socket);
  CopyText(info->backend, sizeof info->backend, status.identity.backend);
  CopyText(info->state, sizeof info->state, status.identity.state);
  CopyText(info->settings, sizeof info->settings, status.identity.settings);
  if (!status.problem.empty()) CopyText(info->problem, sizeof info->problem, status.problem);
  return 0;
}

int ClientStopService() {
  if (!ServiceInUse()) return 0;
  std::vector<uint8_t> reply;
  if (!ControlCall(ControlOp::kStop, reply)) return ServiceHoldsLock() ? -1 : 0;
  // Gone once it has let go of its lock: bounded by its grace for running calls.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (ServiceHoldsLock()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

int ClientStartFresh() {
  if (!ServiceInUse()) {
    LocalCallBegins();
    const int others = ServiceHost().GetModuleUsage() - 1;
    const int result = others > 0 ? others : TheKeeper().StartFresh();
    --t_local_depth;
    return result;
  }
  return static_cast<int>(HostCallNumber(HostOp::kStartFresh, nullptr, -1));
}

void LoadLibrary() {
  if (!ServiceInUse()) LibraryInstance();
}

}  // namespace sorcom::service
