// See call_execution.h.
#include "service/call_execution.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "service/export_list.h"
#include "service/program_registry.h"
#include "service/round_trip.h"
#include "service/server_library.h"
#include "service/service_hooks.h"
#include "service/state_keeper.h"
#include "service/working_directory.h"

namespace sorcom::service {
namespace {

using ServeFn = bool (*)(Reader&, Writer&);
// Indexed by export number; null where no export has the number.
constexpr auto kServe = [] {
  std::array<ServeFn, kExportNumberEnd> serve{};
#define SORCOM_EXPORT(NAME, ...) serve[kExportId<NAME##_export>] = &NAME##_export::Serve;
#include "service/export_table.inc"
#undef SORCOM_EXPORT
  return serve;
}();

// Runs an export under the hold its lock kind asks for: one hold across the export and
// the measuring of what it wrote.
bool ServeExport(const ExportFacts& facts, Reader& r, Writer& reply) {
  const ServeFn serve = kServe[facts.number];
  switch (facts.lock) {
    case LockKind::kShared: {
      SharedTaskGuard guard(LibraryInstance().lock());
      return serve(r, reply);
    }
    case LockKind::kExclusive: {
      TaskGuard guard(LibraryInstance().lock());
      return serve(r, reply);
    }
    case LockKind::kUnlocked:
      return serve(r, reply);
  }
  return false;
}

std::atomic<int> g_running_calls{0};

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
    case HostOp::kCreateWindowAt: {
      const int64_t wanted = r.I64();
      if (!r.AtEnd() || wanted <= 0 || wanted > 0xFFFF) return false;
      const uint16_t window = ServiceHost().Windows().CreateAt(static_cast<uint16_t>(wanted),
                                                               &ServiceWindowProc, nullptr);
      if (window != 0) Programs().AddWindow(program, window);
      reply.I64(window);
      return true;
    }
    case HostOp::kStartFresh: {
      if (!r.AtEnd()) return false;
      // The memory of everyone's synth is emptied only when no one else uses it.
      const int others = Programs().ProgramCount() - 1;
      reply.I64(others > 0 ? others : TheKeeper().StartFresh());
      return true;
    }
  }
  return false;
}

// The answer an export put first in its reply (its result), when it has one.
std::optional<int64_t> ResultOf(const Writer& reply) {
  Reader r(reply.bytes().data() + 1, reply.bytes().size() - 1);
  const int64_t value = r.I64();
  if (!r.ok()) return std::nullopt;
  return value;
}

}  // namespace

bool Execute(Connection& c, const std::vector<uint8_t>& frame, Writer& reply) {
  CallContext& call = ThisCall();
  Connection* const outer = call.current;
  call.current = &c;
  Reader r(frame.data() + 1, frame.size() - 1);
  const uint32_t op = r.U32();
  const ExportFacts* const facts = ExportNumbered(op);
  // A call made inside a callback runs in its own caller's directory and gives the call
  // around it back its own afterwards.
  // A bank query reads no file: it keeps whatever directory the thread is in.
  const bool bank_query = facts != nullptr && facts->lock == LockKind::kShared;
  std::string outer_directory;
  if (outer != nullptr && !bank_query) outer_directory = CurrentDirectory();
  const std::string_view directory = r.TextView(kMaxText);
  if (!bank_query) EnterDirectory(directory);
  bool ok = false;
  try {
    if (facts != nullptr) {
      ok = ServeExport(*facts, r, reply);
    } else {
      ok = HostOperation(c, static_cast<HostOp>(op), r, reply);
    }
  } catch (...) {
    ok = false;
  }
  call.current = outer;
  if (outer != nullptr && !bank_query) EnterDirectory(outer_directory);
  return ok;
}

void MarkDead(Connection& c) {
  std::lock_guard<std::mutex> guard(c.mutex);
  c.dead = true;
  for (const auto& w : c.waiters) {
    w->dead = true;
    w->cv.notify_all();
  }
  c.in_step.notify_all();
}

int RunningCalls() { return g_running_calls.load(); }

bool RunCall(Connection& c, const std::vector<uint8_t>& frame, Writer& reply) {
  {
    std::lock_guard<std::mutex> guard(c.mutex);
    if (c.dead) return false;
    c.executing = true;
  }
  CallContext& call = ThisCall();
  if (!call.unanswered.empty()) call.unanswered.clear();
  c.next_pump = {};
  reply.Reset(Frame::kReply);
  ++g_running_calls;
  bool ok = Execute(c, frame, reply);
  // What the call changed is kept before its program hears that it ended.
  if (ok) {
    Reader r(frame.data() + 1, frame.size() - 1);
    const uint32_t op = r.U32();
    const ExportFacts* const facts = ExportNumbered(op);
    if (facts != nullptr && facts->lock != LockKind::kShared) {
      Connection* const outer = call.current;
      call.current = &c;
      TheKeeper().AfterCall(op, ResultOf(reply));
      call.current = outer;
    }
  }
  --g_running_calls;
  {
    std::unique_lock<std::mutex> guard(c.mutex);
    c.executing = false;
    // The client may still be inside a callback this call abandoned: the reply waits
    // until its late answer came, or it would be read as the answer of a call made there.
    c.in_step.wait(guard, [&] { return c.dead || c.abandoned == 0; });
  }
  return ok && c.Send(reply);
}

}  // namespace sorcom::service
