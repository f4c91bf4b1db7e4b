// roff output (see roff.h).
#include "roff.h"

#include <string>

namespace sorcom_manual {

std::string Escape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if ((c == '.' || c == '\'') && (i == 0 || s[i - 1] == '\n')) {
      out += "\\&";
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

void WriteTitle(const std::string& name, const std::string& date, const std::string& version,
                std::ostream& out) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // The quoted fields as they are (a date's hyphens are hyphens), without quotes or
  // backslashes that would end or change them.
  const auto field = [](std::string s) {
    std::erase_if(s, [](char c) { return c == '"' || c == '\\'; });
    return s;
  };
  out << ".TH " << field(upper) << " 1 \"" << field(date) << "\" \"sorcom " << field(version)
      << "\" \"User Commands\"\n";
}

void WriteEntry(const std::string& names, const std::string& value, const std::string& text,
                std::ostream& out) {
  out << ".TP\n\\fB" << Escape(names) << "\\fR";
  if (!value.empty()) out << " \\fI" << Escape(value) << "\\fR";
  out << "\n" << Escape(text) << "\n";
}

void WriteSeeAlso(const std::vector<std::string>& pages, std::ostream& out) {
  out << ".SH SEE ALSO\n";
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string& page = pages[i];
    const size_t paren = page.find('(');
    out << ".BR " << Escape(page.substr(0, paren)) << " " << page.substr(paren)
        << (i + 1 < pages.size() ? " ," : "") << "\n";
  }
}

}  // namespace sorcom_manual
