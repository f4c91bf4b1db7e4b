// Who may talk to the panel. Every request must name a loopback Host with the panel's own
// port (DNS rebinding: a foreign name that resolves to 127.0.0.1 still carries its own
// Host). The page's own files carry no secret and are served to any such request; every
// call of the API must carry the run's token in the X-Sorcom-Token header, which only the
// page sets (it keeps the token from the address's fragment, which the browser never
// sends anywhere), and, when it may change something (anything but GET and HEAD), the
// page's own Origin. No cookie is ever set or read: a cookie would go to every other
// server on 127.0.0.1 as well. The live connection's upgrade must come from the page's
// Origin; its first message carries the token.
// Pure functions of the request's header values, so they are tested apart from HTTP.
#pragma once

#include <string>

namespace sorcom_panel {

inline constexpr const char* kTokenHeader = "X-Sorcom-Token";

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

  // "" when the request may go on, else why it is refused.
  // A call of the API: `token` is the X-Sorcom-Token header's value.
  std::string ApiRefusal(const std::string& method, const std::string& host,
                         const std::string& origin, const std::string& token) const;
  // One of the page's own files: GET or HEAD, a loopback Host, and no foreign Origin.
  std::string PageRefusal(const std::string& method, const std::string& host,
                          const std::string& origin) const;
  // The upgrade to the live connection: a loopback Host and the page's own Origin.
  std::string LiveRefusal(const std::string& host, const std::string& origin) const;

 private:
  std::string token_;
  int port_;
};

// A new random token (32 hex digits from getrandom); throws std::runtime_error when the
// system has no randomness to give.
std::string NewToken();

}  // namespace sorcom_panel
