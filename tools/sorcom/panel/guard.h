// Who may talk to the panel: a request must name a loopback Host with the panel's own
// port, carry the run's token (as the cookie set after the first visit, or as ?token= on
// that first visit), and, when it may change something (anything but GET and HEAD), come
// from the page's own Origin. This keeps other users of the machine, other web sites
// (cross-site requests) and DNS rebinding (a foreign name resolving to 127.0.0.1) out.
// Pure functions of the request's header values, so they are tested apart from HTTP.
#pragma once

#include <string>

namespace sorcom_panel {

inline constexpr const char* kCookieName = "sorcom_panel";

class Guard {
 public:
  Guard(std::string token, int port) : token_(std::move(token)), port_(port) {}

  const std::string& token() const { return token_; }
  int port() const { return port_; }

  // Host is 127.0.0.1, localhost or [::1] with the panel's port.
  bool HostAllowed(const std::string& host) const;
  // Origin is http:// with an allowed host.
  bool OriginAllowed(const std::string& origin) const;
  // The candidate equals the token; compared in time that does not depend on where the
  // two first differ.
  bool TokenMatches(const std::string& candidate) const;
  // The token as a Cookie header carries it, or "".
  static std::string CookieToken(const std::string& cookie_header);
  // The Set-Cookie value that carries the token: HttpOnly, SameSite=Strict, path /.
  std::string SetCookie() const;

  // The whole decision: "" when the request may go on, else why it is refused.
  // `query_token` is the ?token= value (only honoured for GET).
  std::string Refusal(const std::string& method, const std::string& host, const std::string& origin,
                      const std::string& cookie_header, const std::string& query_token) const;

 private:
  std::string token_;
  int port_;
};

// A new random token (32 hex digits from getrandom); throws std::runtime_error when the
// system has no randomness to give.
std::string NewToken();

}  // namespace sorcom_panel
