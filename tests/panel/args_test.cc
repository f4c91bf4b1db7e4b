// The arguments of the panel's requests: numbers in range, names from their lists, flags,
// lists; everything else a short message of our own. And request targets split into a
// path and a decoded query.
#include "args.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorcom_panel {
namespace {

// The outcome of reading "level" 0-127 from a JSON body: the number, or the message.
std::string LevelFromJson(const std::string& body) {
  try {
    return std::to_string(Args::FromJson(body).Int("level", 0, 127));
  } catch (const BadRequest& e) {
    return e.what();
  }
}

std::string LevelFromQuery(const std::string& value) {
  try {
    return std::to_string(Args::FromQuery({{"level", value}}).Int("level", 0, 127));
  } catch (const BadRequest& e) {
    return e.what();
  }
}

TEST(PanelArgs, WholeNumbersInTheirRangeAndNothingElse) {
  const std::string outside = "level: outside 0-127";
  const std::string needed = "level: a whole number 0-127 is needed";
  const struct {
    std::string json, json_expected, query, query_expected;
  } cases[] = {
      {R"({"level": 90})", "90", "90", "90"},
      {R"({"level": 0})", "0", "0", "0"},
      {R"({"level": 127})", "127", "127", "127"},
      {R"({"level": 128})", outside, "128", outside},
      {R"({"level": -1})", outside, "-1", outside},
      // Huge numbers never wrap into the range.
      {R"({"level": 18446744073709551615})", outside, "18446744073709551615", needed},
      {R"({"level": 9223372036854775808})", outside, "9223372036854775807", outside},
      {R"({"level": 4294967386})", outside, "4294967386", outside},
      {R"({"level": 1.5})", needed, "1.5", needed},
      {R"({"level": 1e2})", needed, "1e2", needed},
      {R"({"level": "90"})", needed, " 90", needed},
      {R"({"level": true})", needed, "+90", needed},
      {R"({"level": [90]})", needed, "0x10", needed},
      {R"({"level": null})", needed, "", needed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevelFromJson(c.json), c.json_expected) << c.json;
    EXPECT_EQ(LevelFromQuery(c.query), c.query_expected) << c.query;
  }
  EXPECT_EQ(LevelFromJson("{}"), needed);
}

TEST(PanelArgs, BodiesListsNamesAndFlags) {
  const struct {
    const char* what;
    std::string body;
    std::function<std::string(const Args&)> read;
    std::string expected;
  } cases[] = {
      {"not JSON", "level=3", [](const Args&) { return std::string(); },
       "the request is not a JSON object"},
      {"not an object", "[1, 2]", [](const Args&) { return std::string(); },
       "the request is not a JSON object"},
      {"a name from its list", R"({"bank": "scratch"})",
       [](const Args& a) {
         return a.OneOf("bank", {"synth", "scratch"});
       },
       "scratch"},
      {"a name not in its list", R"({"bank": "../etc"})",
       [](const Args& a) {
         return a.OneOf("bank", {"synth", "scratch"});
       },
       "bank: one of synth, scratch is needed"},
      {"a name of the wrong type", R"({"bank": 1})",
       [](const Args& a) {
         return a.OneOf("bank", {"synth", "scratch"});
       },
       "bank: one of synth, scratch is needed"},
      {"a flag", R"({"replace": true})",
       [](const Args& a) { return std::string(a.Flag("replace") ? "yes" : "no"); }, "yes"},
      {"a flag left out", R"({})",
       [](const Args& a) { return std::string(a.Flag("replace") ? "yes" : "no"); }, "no"},
      {"a flag of the wrong type", R"({"replace": "yes"})",
       [](const Args& a) { return std::string(a.Flag("replace") ? "yes" : "no"); },
       "replace: true or false is needed"},
      {"a list of numbers", R"({"numbers": [3, 4]})",
       [](const Args& a) {
         std::string s;
         for (int n : a.Ints("numbers", 0, 511, 4)) s += std::to_string(n) + ",";
         return s;
       },
       "3,4,"},
      {"a list with a stranger", R"({"numbers": [3, "4"]})",
       [](const Args& a) { return std::to_string(a.Ints("numbers", 0, 511, 4).size()); },
       "numbers: a list of 1 to 4 whole numbers 0-511 is needed"},
      {"an empty list", R"({"numbers": []})",
       [](const Args& a) { return std::to_string(a.Ints("numbers", 0, 511, 4).size()); },
       "numbers: a list of 1 to 4 whole numbers 0-511 is needed"},
      {"a list too long", R"({"numbers": [1, 2, 3, 4, 5]})",
       [](const Args& a) { return std::to_string(a.Ints("numbers", 0, 511, 4).size()); },
       "numbers: a list of 1 to 4 whole numbers 0-511 is needed"},
      {"a text too long", R"({"upload": ")" + std::string(65, 'a') + R"("})",
       [](const Args& a) { return a.Text("upload", 64); }, "upload: too long"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = c.read(Args::FromJson(c.body));
    } catch (const BadRequest& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(PanelArgs, TargetsSplitIntoAPathAndADecodedQuery) {
  const struct {
    const char* target;
    const char* path;
    std::map<std::string, std::string> query;
  } cases[] = {
      {"/api/state", "/api/state", {}},
      {"/api/load?name=Fl%C3%BBte+douce.wav&program=5",
       "/api/load",
       {{"name", "Fl\xc3\xbbte douce.wav"}, {"program", "5"}}},
      {"/api/item?n=1&n=2&&flag", "/api/item", {{"n", "1"}, {"flag", ""}}},
      {"/x?bad=%zz%4", "/x", {{"bad", "%zz%4"}}},
      {"/x?a%3Db=c%26d", "/x", {{"a=b", "c&d"}}},
  };
  for (const auto& c : cases) {
    std::string path;
    std::map<std::string, std::string> query;
    SplitTarget(c.target, &path, &query);
    EXPECT_EQ(path, c.path) << c.target;
    EXPECT_EQ(query, c.query) << c.target;
  }
}

}  // namespace
}  // namespace sorcom_panel
