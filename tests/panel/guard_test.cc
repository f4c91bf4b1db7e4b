// The panel's request checks: Host, Origin, token and cookie, as a table of requests.
#include "guard.h"

#include <gtest/gtest.h>

namespace sorcom_panel {
namespace {

constexpr int kPort = 48123;
const std::string kToken = "0123456789abcdef0123456789abcdef";

struct Case {
  const char* name;
  const char* method;
  std::string host;
  std::string origin;
  std::string cookie;
  std::string query_token;
  bool allowed;
};

std::string Own(const std::string& host = "127.0.0.1") {
  return host + ":" + std::to_string(kPort);
}
std::string Cookie(const std::string& token) {
  return "theme=dark; sorcom_panel=" + token + "; other=1";
}

TEST(PanelGuard, RefusesWhatDoesNotComeFromThePage) {
  const Guard guard(kToken, kPort);
  const Case cases[] = {
      {"cookie on loopback", "GET", Own(), "", Cookie(kToken), "", true},
      {"localhost and [::1] name loopback too", "GET", Own("localhost"), "", Cookie(kToken), "",
       true},
      {"IPv6 loopback", "GET", Own("[::1]"), "", Cookie(kToken), "", true},
      {"first visit with ?token=", "GET", Own(), "", "", kToken, true},
      {"no token at all", "GET", Own(), "", "", "", false},
      {"wrong token", "GET", Own(), "", Cookie("f" + kToken.substr(1)), "", false},
      {"token prefix", "GET", Own(), "", Cookie(kToken.substr(0, 31)), "", false},
      {"token with more after it", "GET", Own(), "", Cookie(kToken + "0"), "", false},
      {"token under another cookie's name", "GET", Own(), "", "xsorcom_panel=" + kToken, "", false},
      {"?token= does not change anything", "POST", Own(), "http://" + Own(), "", kToken, false},
      {"foreign Host (DNS rebinding)", "GET", "evil.example:" + std::to_string(kPort), "",
       Cookie(kToken), "", false},
      {"loopback name as a prefix", "GET", "127.0.0.1.evil.example:" + std::to_string(kPort), "",
       Cookie(kToken), "", false},
      {"another port", "GET", "127.0.0.1:1", "", Cookie(kToken), "", false},
      {"no port", "GET", "127.0.0.1", "", Cookie(kToken), "", false},
      {"no Host", "GET", "", "", Cookie(kToken), "", false},
      {"POST from the page", "POST", Own(), "http://" + Own(), Cookie(kToken), "", true},
      {"POST without an Origin", "POST", Own(), "", Cookie(kToken), "", false},
      {"POST from another site", "POST", Own(), "http://evil.example", Cookie(kToken), "", false},
      {"POST from another loopback port", "POST", Own(), "http://127.0.0.1:1", Cookie(kToken), "",
       false},
      {"POST from https", "POST", Own(), "https://" + Own(), Cookie(kToken), "", false},
      {"POST from an opaque origin", "POST", Own(), "null", Cookie(kToken), "", false},
      {"DELETE counts as a change", "DELETE", Own(), "", Cookie(kToken), "", false},
      {"a fetch GET from another site", "GET", Own(), "http://evil.example", Cookie(kToken), "",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guard.Refusal(c.method, c.host, c.origin, c.cookie, c.query_token).empty(), c.allowed)
        << c.name;
  }
}

TEST(PanelGuard, EmptyTokenMatchesNothing) {
  const Guard guard("", kPort);
  EXPECT_FALSE(guard.TokenMatches(""));
  EXPECT_FALSE(guard.Refusal("GET", Own(), "", "sorcom_panel=", "").empty());
}

TEST(PanelGuard, CookieIsHttpOnlyAndStrict) {
  const std::string cookie = Guard(kToken, kPort).SetCookie();
  EXPECT_EQ(Guard::CookieToken(cookie.substr(0, cookie.find(';'))), kToken);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
}

TEST(PanelGuard, TokensAreFreshAndHex) {
  const std::string a = NewToken(), b = NewToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace sorcom_panel
