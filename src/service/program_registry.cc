// See program_registry.h.
#include "service/program_registry.h"

#include <vector>

#include "service/server_library.h"

namespace sorcom::service {

std::shared_ptr<Program> Registry::Join(uint64_t token, pid_t pid, Role role,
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
  if (first_elsewhere) host_.AttachClient();
  return program;
}

void Registry::Leave(const std::shared_ptr<Connection>& connection) {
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
  for (uint16_t w : windows) host_.DestroyWindow(w);
  for (int i = 0; i < detaches; ++i) host_.DetachClient();
}

void Registry::AddWindow(const std::shared_ptr<Program>& program, uint16_t window) {
  std::lock_guard<std::mutex> guard(mutex_);
  program->windows.insert(window);
  owners_[window] = program;
}

bool Registry::RemoveWindow(const std::shared_ptr<Program>& program, uint16_t window) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (program->windows.erase(window) == 0) return false;
  owners_.erase(window);
  return true;
}

std::shared_ptr<Program> Registry::OwnerOf(uint16_t window) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = owners_.find(window);
  return it != owners_.end() ? it->second.lock() : nullptr;
}

std::shared_ptr<Connection> Registry::EventsOf(const std::shared_ptr<Program>& program) {
  std::lock_guard<std::mutex> guard(mutex_);
  return program->events;
}

void Registry::SetHooks(const std::shared_ptr<Program>& program, bool pump, bool box, bool file) {
  std::lock_guard<std::mutex> guard(mutex_);
  program->pump = pump;
  program->message_box = box;
  program->open_file = file;
}

Registry::HookFlags Registry::HooksOf(const Program& program) {
  std::lock_guard<std::mutex> guard(mutex_);
  return {program.pump, program.message_box, program.open_file};
}

int Registry::Attach(const std::shared_ptr<Program>& program, bool attach) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!attach && program->attaches == 0) return host_.ClientCount();
    program->attaches += attach ? 1 : -1;
  }
  return attach ? host_.AttachClient() : host_.DetachClient();
}

int Registry::ProgramCount() {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int>(programs_.size());
}

namespace {

class LibraryHost : public RegistryHost {
 public:
  int AttachClient() override { return ServiceHost().AttachClient(); }
  int DetachClient() override { return ServiceHost().DetachClient(); }
  int ClientCount() override { return ServiceHost().GetModuleUsage(); }
  void DestroyWindow(uint16_t window) override { local::SorcomDestroyWindow(window); }
};

}  // namespace

Registry& Programs() {
  static LibraryHost* host = new LibraryHost;
  static Registry* registry = new Registry(*host);
  return *registry;
}

}  // namespace sorcom::service
