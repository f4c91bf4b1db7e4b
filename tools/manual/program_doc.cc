// Help text and manual page from one program description (see program_doc.h).
#include "program_doc.h"

#include <sstream>

#include "roff.h"

namespace sorcom_manual {
namespace {

constexpr size_t kNameColumn = 26;
constexpr size_t kWidth = 80;

std::string Label(const OptionDoc& o) {
  return o.value.empty() ? o.names : o.names + " " + o.value;
}

}  // namespace

std::string UsageText(const ProgramDoc& doc) {
  std::ostringstream out;
  for (size_t i = 0; i < doc.synopsis.size(); ++i)
    out << (i == 0 ? "usage: " : "       ") << doc.name << " " << doc.synopsis[i] << "\n";
  if (!doc.options.empty()) out << "\noptions:\n";
  for (const OptionDoc& o : doc.options) {
    std::string line = "  " + Label(o);
    if (line.size() + 2 > kNameColumn) {
      out << line << "\n";
      line.clear();
    }
    // The text wrapped beside the names, within 80 columns.
    std::istringstream words(o.text);
    std::string word, text;
    while (words >> word) {
      if (!text.empty() && kNameColumn + text.size() + 1 + word.size() > kWidth) {
        line.resize(kNameColumn, ' ');
        out << line << text << "\n";
        line.clear();
        text.clear();
      }
      text += (text.empty() ? "" : " ") + word;
    }
    line.resize(kNameColumn, ' ');
    out << line << text << "\n";
  }
  return out.str();
}

void WriteManPage(const ProgramDoc& doc, const std::string& date, const std::string& version,
                  std::ostream& out) {
  WriteTitle(doc.name, date, version, out);
  out << ".SH NAME\n" << Escape(doc.name) << " \\- " << Escape(doc.summary) << "\n";
  out << ".SH SYNOPSIS\n";
  for (size_t i = 0; i < doc.synopsis.size(); ++i) {
    if (i > 0) out << ".br\n";
    out << ".B " << Escape(doc.name) << "\n" << Escape(doc.synopsis[i]) << "\n";
  }
  out << ".SH DESCRIPTION\n";
  for (size_t i = 0; i < doc.description.size(); ++i)
    out << (i == 0 ? "" : ".PP\n") << Escape(doc.description[i]) << "\n";
  const auto section = [&out](const char* title, const std::vector<OptionDoc>& entries) {
    if (entries.empty()) return;
    out << ".SH " << title << "\n";
    for (const OptionDoc& e : entries) WriteEntry(e.names, e.value, e.text, out);
  };
  section("OPTIONS", doc.options);
  if (!doc.exit_status.empty()) out << ".SH EXIT STATUS\n" << Escape(doc.exit_status) << "\n";
  section("ENVIRONMENT", doc.environment);
  section("FILES", doc.files);
  WriteSeeAlso(doc.see_also, out);
}

}  // namespace sorcom_manual
