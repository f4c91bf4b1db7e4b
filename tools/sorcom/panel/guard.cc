// Request checks of the panel (see guard.h).
#include "guard.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace sorcom_panel {
namespace {

const char kNotOurHost[] = "the Host is not this panel's loopback address";
const char kNotOurPage[] = "the request does not come from the panel's page";

bool Safe(const std::string& method) { return method == "GET" || method == "HEAD"; }

}  // namespace

bool Guard::HostAllowed(const std::string& host) const {
  const std::string port = ":" + std::to_string(port_);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
    // The whole string must match, port included: with port 8080, "localhost:8080" passes,
    // "localhost" and "localhost.example:8080" do not.
    if (host == std::string(name) + port) return true;
  }
  return false;
}

bool Guard::OriginAllowed(const std::string& origin) const {
  const std::string scheme = "http://";
  // An empty Origin and the "null" that browsers send for opaque origins both fail here.
  if (origin.compare(0, scheme.size(), scheme) != 0) return false;
  return HostAllowed(origin.substr(scheme.size()));
}

bool Guard::TokenMatches(const std::string& candidate) const {
  // Without this an empty token would match an empty candidate, since the loop below would compare
  // nothing.
  if (token_.empty()) return false;
  // The lengths are not secret (every token has the same length); the contents are.
  unsigned diff = candidate.size() == token_.size() ? 0u : 1u;
  // Runs over the whole token and gathers differences with OR instead of returning at the first
  // one; past the end of a short candidate it reads zeros.
  for (size_t i = 0; i < token_.size(); ++i) {
    const unsigned char c = i < candidate.size() ? static_cast<unsigned char>(candidate[i]) : 0;
    diff |= c ^ static_cast<unsigned char>(token_[i]);
  }
  return diff == 0;
}

std::string Guard::ApiRefusal(const std::string& method, const std::string& host,
                              const std::string& origin, const std::string& token) const {
  if (!HostAllowed(host)) return kNotOurHost;
  if (!Safe(method) && !OriginAllowed(origin)) return kNotOurPage;
  // A GET carrying an Origin (a fetch) must come from the page as well.
  if (Safe(method) && !origin.empty() && !OriginAllowed(origin)) return kNotOurPage;
  if (!TokenMatches(token))
    return "the panel's token is missing or wrong (open the address the panel printed)";
  return "";
}

std::string Guard::PageRefusal(const std::string& method, const std::string& host,
                               const std::string& origin) const {
  if (!HostAllowed(host)) return kNotOurHost;
  if (!Safe(method)) return kNotOurPage;
  if (!origin.empty() && !OriginAllowed(origin)) return kNotOurPage;
  return "";
}

std::string Guard::LiveRefusal(const std::string& host, const std::string& origin) const {
  if (!HostAllowed(host)) return kNotOurHost;
  if (!OriginAllowed(origin)) return kNotOurPage;
  return "";
}

std::string NewToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // A signal may interrupt the call before any byte is read, so it is tried again; a short read
    // just moves `got` on.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes for the panel's token");
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xA7 becomes "a7".
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace sorcom_panel
