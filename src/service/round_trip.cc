// See round_trip.h.
#include "service/round_trip.h"

#include <algorithm>
#include <thread>

#include "service/call_execution.h"
#include "service/server_library.h"
#include "service/working_directory.h"

namespace sorcom::service {

CallContext& ThisCall() {
  thread_local CallContext context;
  return context;
}

void RaiseHalt() {
  CSorcomApp& app = LibraryInstance();
  TaskGuard guard(app.lock());
  app.m_bHalt = 1;
}

namespace {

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
      {
        std::lock_guard<std::mutex> guard(c.mutex);
        if (c.owed_late > 0) {
          // The late answer of an inner callback given up on: not this one's.
          --c.owed_late;
          if (deadline) *deadline = std::chrono::steady_clock::now() + kNotifyTimeout;
          continue;
        }
      }
      frame.erase(frame.begin());
      return {Outcome::kAnswered, std::move(frame)};
    }
    if (type != Frame::kCall) return {Outcome::kLost, {}};
    CallContext& call = ThisCall();
    const Waiter* const outer = call.serving;
    call.serving = waiter.get();
    Writer reply(Frame::kReply);
    const bool ok = Execute(c, frame, reply);
    call.serving = outer;
    if (!ok || !c.Send(reply)) return {Outcome::kLost, {}};
    if (deadline) *deadline = std::chrono::steady_clock::now() + kNotifyTimeout;
  }
}

void LeaveWaiters(Connection& c, const std::shared_ptr<Waiter>& waiter) {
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
      LeaveWaiters(*c, waiter);
    }).detach();
  } catch (...) {
    c->Drop();
    LeaveWaiters(*c, waiter);
  }
}

// Whether this thread reads calls connection `c` for an outer callback of `c`.
bool ServesOuterCallback(Connection& c) {
  const Waiter* serving = ThisCall().serving;
  if (c.role != Role::kCalls || serving == nullptr) return false;
  std::lock_guard<std::mutex> guard(c.mutex);
  return std::any_of(c.waiters.begin(), c.waiters.end(),
                     [serving](const std::shared_ptr<Waiter>& w) { return w.get() == serving; });
}

}  // namespace

bool InStep(Connection& c) {
  std::lock_guard<std::mutex> guard(c.mutex);
  return c.abandoned == 0 || (!c.waiters.empty() && c.waiters.back().get() == ThisCall().serving);
}

Answer RoundTrip(Connection& c, const Writer& callback, bool bounded) {
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard<std::mutex> guard(c.mutex);
    if (c.dead) return {Outcome::kLost, {}};
    c.waiters.push_back(waiter);
  }
  if (!c.Send(callback)) {
    c.Drop();
    LeaveWaiters(c, waiter);
    return {Outcome::kLost, {}};
  }
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (bounded) deadline = std::chrono::steady_clock::now() + kNotifyTimeout;
  Answer answer = Serve(c, waiter, deadline);
  if (answer.outcome == Outcome::kUnanswered) {
    // Only a callback that no other callback of this calls connection is waiting around
    // is left to a thread of its own. Inside an outer one this thread reads the
    // connection again for it, so it is the one reader still: it drops the late answer
    // when it comes, and the connection stays in step.
    if (!ServesOuterCallback(c)) {
      FinishLater(c.shared_from_this(), waiter);
      return answer;
    }
    {
      std::lock_guard<std::mutex> guard(c.mutex);
      ++c.owed_late;
    }
    LeaveWaiters(c, waiter);
    return answer;
  }
  if (answer.outcome == Outcome::kLost) c.Drop();
  LeaveWaiters(c, waiter);
  return answer;
}

std::optional<int64_t> NumberAnswer(Connection& c, const Writer& callback, bool bounded) {
  const Answer answer = RoundTrip(c, callback, bounded);
  if (answer.outcome == Outcome::kAnswered) {
    Reader r(answer.frame);
    const int64_t result = r.I64();
    if (r.AtEnd()) return result;
    c.Drop();
  }
  if (answer.outcome == Outcome::kUnanswered) {
    ThisCall().unanswered.insert(c.program.get());
    return 0;
  }
  return std::nullopt;
}

}  // namespace sorcom::service
