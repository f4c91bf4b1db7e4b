// See service_identity.h.
#include "service/service_identity.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/files/paths.h"
#include "service/endpoint.h"

namespace sorcom::service {
namespace {

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return JoinPath(cwd, path);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

std::string DefaultStatePath() {
  std::string base;
  const std::string xdg = Env("XDG_STATE_HOME");
  const std::string home = Env("HOME");
  if (!xdg.empty() && xdg[0] == '/') {
    base = xdg;
  } else if (!home.empty()) {
    base = home + "/.local/state";
  } else {
    return {};
  }
  return base + "/sorcom/synth-0.state";
}

Identity IdentityFromEnvironment() {
  Identity id;
  const std::string state = Env("SORCOM_STATE");
  id.state = state.empty() ? DefaultStatePath() : Absolute(state);
  id.backend = Env("SORCOM_MIDI");
  if (id.backend.empty()) id.backend = "virtual";
  for (char& c : id.backend) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  id.pace = Env("SORCOM_PACE") == "1";
  id.settings = Absolute(WindowsDirectory());
  return id;
}

bool DrivesRealDevices(const Identity& identity) { return identity.backend != "virtual"; }

std::string Describe(const Identity& identity) {
  return "state " + (identity.state.empty() ? std::string("(none)") : identity.state) + ", MIDI " +
         identity.backend + ", pacing " + (identity.pace ? "on" : "off") + ", settings " +
         (identity.settings.empty() ? std::string("(none)") : identity.settings);
}

std::string SocketFor(const std::string& base, const Identity& identity) {
  if (identity.state == DefaultStatePath()) return base;
  std::string stem = base;
  const std::string suffix = ".socket";
  if (stem.size() > suffix.size() &&
      stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0) {
    stem.resize(stem.size() - suffix.size());
  }
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(Fnv1a(identity.state)));
  return stem + "-" + hash + suffix;
}

std::string MidiLockPathFor(const std::string& socket) {
  return JoinPath(SocketDirectory(socket), "sorcomd-midi.lock");
}

void EncodeIdentity(Writer& w, const Identity& identity) {
  w.Text(identity.state);
  w.Text(identity.backend);
  w.U8(identity.pace ? 1 : 0);
  w.Text(identity.settings);
}

bool DecodeIdentity(Reader& r, Identity& identity) {
  constexpr size_t kLimit = 4096;
  identity.state = r.Text(kLimit);
  identity.backend = r.Text(kLimit);
  const uint8_t pace = r.U8();
  identity.settings = r.Text(kLimit);
  identity.pace = pace == 1;
  return r.ok() && pace <= 1;
}

}  // namespace sorcom::service
