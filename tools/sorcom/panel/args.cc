// Checked request arguments (see args.h).
#include "args.h"

#include <charconv>

namespace sorcom_panel {
namespace {

std::string Range(int lo, int hi) { return std::to_string(lo) + "-" + std::to_string(hi); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

void SplitTarget(const std::string& target, std::string* path,
                 std::map<std::string, std::string>* query) {
  const size_t q = target.find('?');
  *path = target.substr(0, q);
  query->clear();
  if (q == std::string::npos) return;
  const std::string rest = target.substr(q + 1);
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find('&', at);
    if (end == std::string::npos) end = rest.size();
    const std::string pair = rest.substr(at, end - at);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      const std::string key = Unescape(pair.substr(0, eq));
      const std::string value = eq == std::string::npos ? "" : Unescape(pair.substr(eq + 1));
      query->emplace(key, value);  // the first of a repeated key counts
    }
    at = end + 1;
  }
}

std::optional<long long> WholeNumber(const nlohmann::json& v, long long lo, long long hi) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(hi) || static_cast<long long>(u) < lo)
      return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<long long>();
    if (n < lo || n > hi) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

std::optional<long long> WholeNumber(const std::string& text, long long lo, long long hi) {
  long long n = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || at != end || n < lo || n > hi) return std::nullopt;
  return n;
}

Args Args::FromJson(const std::string& body) {
  Args a;
  a.json_ = nlohmann::json::parse(body, nullptr, false);
  if (a.json_.is_discarded() || !a.json_.is_object())
    throw BadRequest("the request is not a JSON object");
  return a;
}

Args Args::FromQuery(std::map<std::string, std::string> query) {
  Args a;
  a.query_ = std::move(query);
  a.from_query_ = true;
  return a;
}

bool Args::Has(const char* key) const {
  if (from_query_) return query_.count(key) != 0;
  const auto it = json_.find(key);
  return it != json_.end() && !it->is_null();
}

int Args::Int(const char* key, int lo, int hi) const {
  if (!Has(key))
    throw BadRequest(std::string(key) + ": a whole number " + Range(lo, hi) + " is needed");
  std::optional<long long> n;
  bool number = true;
  if (from_query_) {
    n = WholeNumber(query_.at(key), lo, hi);
    number = WholeNumber(query_.at(key), INT64_MIN, INT64_MAX).has_value();
  } else {
    const nlohmann::json& v = json_.at(key);
    n = WholeNumber(v, lo, hi);
    number = v.is_number_integer() || v.is_number_unsigned();
  }
  if (!n) {
    throw BadRequest(std::string(key) + (number ? ": outside " : ": a whole number ") +
                     Range(lo, hi) + (number ? "" : " is needed"));
  }
  return static_cast<int>(*n);
}

int Args::IntOr(const char* key, int lo, int hi, int fallback) const {
  return Has(key) ? Int(key, lo, hi) : fallback;
}

bool Args::Flag(const char* key) const {
  if (!Has(key)) return false;
  if (from_query_) {
    const std::string& v = query_.at(key);
    if (v == "true" || v == "1") return true;
    if (v == "false" || v == "0") return false;
  } else if (json_.at(key).is_boolean()) {
    return json_.at(key).get<bool>();
  }
  throw BadRequest(std::string(key) + ": true or false is needed");
}

std::string Args::OneOf(const char* key, std::initializer_list<const char*> allowed) const {
  if (Has(key)) {
    const std::string value = from_query_                 ? query_.at(key)
                              : json_.at(key).is_string() ? json_.at(key).get<std::string>()
                                                          : std::string("\x01");
    for (const char* a : allowed) {
      if (value == a) return a;
    }
  }
  std::string list;
  for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
  throw BadRequest(std::string(key) + ": one of " + list + " is needed");
}

std::string Args::Text(const char* key, size_t longest) const {
  if (!Has(key)) throw BadRequest(std::string(key) + ": a text is needed");
  std::string value;
  if (from_query_) {
    value = query_.at(key);
  } else if (json_.at(key).is_string()) {
    value = json_.at(key).get<std::string>();
  } else {
    throw BadRequest(std::string(key) + ": a text is needed");
  }
  if (value.size() > longest) throw BadRequest(std::string(key) + ": too long");
  return value;
}

std::vector<int> Args::Ints(const char* key, int lo, int hi, size_t most) const {
  const std::string what = std::string(key) + ": a list of 1 to " + std::to_string(most) +
                           " whole numbers " + Range(lo, hi) + " is needed";
  if (from_query_ || !Has(key) || !json_.at(key).is_array()) throw BadRequest(what);
  const nlohmann::json& list = json_.at(key);
  if (list.empty() || list.size() > most) throw BadRequest(what);
  std::vector<int> out;
  for (const nlohmann::json& v : list) {
    const std::optional<long long> n = WholeNumber(v, lo, hi);
    if (!n) throw BadRequest(what);
    out.push_back(static_cast<int>(*n));
  }
  return out;
}

}  // namespace sorcom_panel
