// Request checks of the panel (see guard.h).
#include "guard.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace sorcom_panel {

bool Guard::HostAllowed(const std::string& host) const {
  const std::string port = ":" + std::to_string(port_);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
    if (host == std::string(name) + port) return true;
  }
  return false;
}

bool Guard::OriginAllowed(const std::string& origin) const {
  const std::string scheme = "http://";
  if (origin.compare(0, scheme.size(), scheme) != 0) return false;
  return HostAllowed(origin.substr(scheme.size()));
}

bool Guard::TokenMatches(const std::string& candidate) const {
  if (token_.empty()) return false;
  // The lengths are not secret (every token has the same length); the contents are.
  unsigned diff = candidate.size() == token_.size() ? 0u : 1u;
  for (size_t i = 0; i < token_.size(); ++i) {
    const unsigned char c = i < candidate.size() ? static_cast<unsigned char>(candidate[i]) : 0;
    diff |= c ^ static_cast<unsigned char>(token_[i]);
  }
  return diff == 0;
}

std::string Guard::CookieToken(const std::string& header) {
  const std::string key = std::string(kCookieName) + "=";
  size_t at = 0;
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
    const size_t end = header.find(';', at);
    const std::string pair =
        header.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (pair.compare(0, key.size(), key) == 0) return pair.substr(key.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

std::string Guard::SetCookie() const {
  return std::string(kCookieName) + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string Guard::Refusal(const std::string& method, const std::string& host,
                           const std::string& origin, const std::string& cookie_header,
                           const std::string& query_token) const {
  if (!HostAllowed(host)) return "the Host is not this panel's loopback address";
  const bool safe = method == "GET" || method == "HEAD";
  if (!safe && !OriginAllowed(origin)) return "the request does not come from the panel's page";
  // A GET carrying an Origin (a fetch) must come from the page as well.
  if (safe && !origin.empty() && !OriginAllowed(origin))
    return "the request does not come from the panel's page";
  if (TokenMatches(CookieToken(cookie_header))) return "";
  if (safe && TokenMatches(query_token)) return "";
  return "the panel's token is missing or wrong (open the address the panel printed)";
}

std::string NewToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes for the panel's token");
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace sorcom_panel
