// The panel's request checks: Host, Origin and the token header, as a table of requests.
// A cookie is nothing to the panel: the token only counts in its header.
#include "guard.h"

#include <gtest/gtest.h>

namespace sorcom_panel {
namespace {

// Builds request parts by hand and asks Guard whether it would refuse them; an empty refusal means
// the request may pass. Own and Cookie make the values a page served from this port would send, so
// a row of the table can spoil one part and leave the others good. The smaller tests look at a
// guard without a token, the cookie that carries the token to the browser, and new tokens.
constexpr int kPort = 48123;
// Has the same shape as a fresh token, 32 lowercase hex digits. It starts with 0, so putting "f"
// in its place gives a wrong token of the right length, and substr(0, 31) gives one that is a
// digit short.
const std::string kToken = "0123456789abcdef0123456789abcdef";

std::string Own(const std::string& host = "127.0.0.1") {
  return host + ":" + std::to_string(kPort);
}

TEST(PanelGuard, CallsOfTheApiNeedTheTokenHeaderAndThePagesOrigin) {
  const Guard guard(kToken, kPort);
  const struct {
    const char* name;
    const char* method;
    std::string host, origin, token;
    bool allowed;
  } cases[] = {
      {"the page's GET", "GET", Own(), "", kToken, true},
      {"localhost and [::1] name loopback too", "GET", Own("localhost"), "", kToken, true},
      {"IPv6 loopback", "GET", Own("[::1]"), "", kToken, true},
      {"no token at all", "GET", Own(), "", "", false},
      {"wrong token", "GET", Own(), "", "f" + kToken.substr(1), false},
      {"token prefix", "GET", Own(), "", kToken.substr(0, 31), false},
      {"token with more after it", "GET", Own(), "", kToken + "0", false},
      {"foreign Host (DNS rebinding)", "GET", "evil.example:" + std::to_string(kPort), "", kToken,
       false},
      {"loopback name as a prefix", "GET", "127.0.0.1.evil.example:" + std::to_string(kPort), "",
       kToken, false},
      {"another port", "GET", "127.0.0.1:1", "", kToken, false},
      {"no port", "GET", "127.0.0.1", "", kToken, false},
      {"no Host", "GET", "", "", kToken, false},
      {"POST from the page", "POST", Own(), "http://" + Own(), kToken, true},
      {"POST without an Origin", "POST", Own(), "", kToken, false},
      {"POST without the token", "POST", Own(), "http://" + Own(), "", false},
      {"POST from another site", "POST", Own(), "http://evil.example", kToken, false},
      {"POST from another loopback port", "POST", Own(), "http://127.0.0.1:1", kToken, false},
      {"POST from https", "POST", Own(), "https://" + Own(), kToken, false},
      {"POST from an opaque origin", "POST", Own(), "null", kToken, false},
      {"DELETE counts as a change", "DELETE", Own(), "", kToken, false},
      {"a fetch GET from another site", "GET", Own(), "http://evil.example", kToken, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guard.ApiRefusal(c.method, c.host, c.origin, c.token).empty(), c.allowed) << c.name;
  }
}

TEST(PanelGuard, ThePagesFilesNeedOnlyALoopbackHostAndTheLiveConnectionThePagesOrigin) {
  const Guard guard(kToken, kPort);
  const struct {
    const char* name;
    bool live;  // the upgrade to the live connection, else a file of the page
    const char* method;
    std::string host, origin;
    bool allowed;
  } cases[] = {
      {"the page opened", false, "GET", Own(), "", true},
      {"HEAD of a file", false, "HEAD", Own(), "", true},
      {"a file for another site's page", false, "GET", Own(), "http://evil.example", false},
      {"a file under a foreign Host", false, "GET", "evil.example:" + std::to_string(kPort), "",
       false},
      {"a POST to a file", false, "POST", Own(), "http://" + Own(), false},
      {"the page's live connection", true, "GET", Own(), "http://" + Own(), true},
      {"a live connection without an Origin", true, "GET", Own(), "", false},
      {"another site's live connection", true, "GET", Own(), "http://evil.example", false},
      {"another loopback port's page", true, "GET", Own(), "http://127.0.0.1:1", false},
      {"a live connection under a foreign Host", true, "GET", "evil.example:1", "http://" + Own(),
       false},
  };
  for (const auto& c : cases) {
    const std::string why = c.live ? guard.LiveRefusal(c.host, c.origin)
                                   : guard.PageRefusal(c.method, c.host, c.origin);
    EXPECT_EQ(why.empty(), c.allowed) << c.name << ": " << why;
  }
}

TEST(PanelGuard, EmptyTokenMatchesNothing) {
  const Guard guard("", kPort);
  EXPECT_FALSE(guard.TokenMatches(""));
  EXPECT_FALSE(guard.ApiRefusal("GET", Own(), "", "").empty());
}

TEST(PanelGuard, TokensAreFreshAndHex) {
  const std::string a = NewToken(), b = NewToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace sorcom_panel
