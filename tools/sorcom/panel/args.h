// The arguments of a request, checked: whole numbers in their range, names from fixed
// lists, flags as true or false. Anything else (a number out of range, a huge unsigned
// number, a fraction, a string where a number belongs, a missing field) is a BadRequest
// with a short message of our own, which the server answers with 400. A JSON body and
// the query of a request are read the same way (query values are text: "12", "true").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorcom_panel {

struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  // A JSON object body (BadRequest for anything else).
  static Args FromJson(const std::string& body);
  // The decoded query parameters of a request.
  static Args FromQuery(std::map<std::string, std::string> query);

  bool Has(const char* key) const;
  int Int(const char* key, int lo, int hi) const;
  int IntOr(const char* key, int lo, int hi, int fallback) const;
  bool Flag(const char* key) const;  // absent: false
  std::string OneOf(const char* key, std::initializer_list<const char*> allowed) const;
  std::string Text(const char* key, size_t longest) const;
  // A list of whole numbers in lo-hi, 1 to `most` of them.
  std::vector<int> Ints(const char* key, int lo, int hi, size_t most) const;

 private:
  nlohmann::json json_ = nlohmann::json::object();
  std::map<std::string, std::string> query_;
  bool from_query_ = false;
};

// The value of %xx-escaped query text ('+' is a blank; a '%' without two hex digits stays).
std::string Unescape(const std::string& text);
// The path and the decoded query of a request target (the first of a repeated key counts).
void SplitTarget(const std::string& target, std::string* path,
                 std::map<std::string, std::string>* query);

// A whole number of the JSON value `v` in lo-hi; nothing when it is none (wrong type,
// fraction, out of range, huge).
std::optional<long long> WholeNumber(const nlohmann::json& v, long long lo, long long hi);
// The same for text ("12", "-3"); no sign but '-', no blanks, no leading '+'.
std::optional<long long> WholeNumber(const std::string& text, long long lo, long long hi);

}  // namespace sorcom_panel
