// Close words (see suggest.h): the optimal-string-alignment distance.
#include "suggest.h"

#include <algorithm>
#include <cctype>

namespace sorcom_tool {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> Suggestions(const std::string& word,
                                     const std::vector<std::string>& choices) {
  const std::string w = Lower(word);
  const size_t allowed = std::clamp<size_t>(w.size() / 3, 1, 2);
  std::vector<std::pair<size_t, std::string>> close;
  for (const std::string& choice : choices) {
    const std::string c = Lower(choice);
    if (c == w) continue;
    if (w.size() >= 2 && c.rfind(w, 0) == 0) {
      close.emplace_back(0, choice);
      continue;
    }
    const size_t d = Distance(w, c);
    if (d <= allowed) close.emplace_back(d, choice);
  }
  std::stable_sort(close.begin(), close.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (const auto& [d, choice] : close) {
    if (out.size() == 3) break;
    out.push_back(choice);
  }
  return out;
}

std::string DidYouMean(const std::vector<std::string>& suggestions) {
  if (suggestions.empty()) return "";
  std::string text = suggestions.size() == 1 ? "did you mean " : "did you mean one of ";
  for (size_t i = 0; i < suggestions.size(); ++i)
    text += (i == 0 ? "'" : ", '") + suggestions[i] + "'";
  return text + "?";
}

}  // namespace sorcom_tool
