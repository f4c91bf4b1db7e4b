// Writing manual pages in roff (the man macros): text escaped for it, and the parts every
// page of the project has alike, so the three pages read as one set.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sorcom_manual {

// `text` as roff shows it literally: backslashes and dashes escaped, a line that would
// start with a control character ("." or "'") guarded.
std::string Escape(const std::string& text);
// ".TH NAME 1 "DATE" "sorcom VERSION" "User Commands"".
void WriteTitle(const std::string& name, const std::string& date, const std::string& version,
                std::ostream& out);
// A tagged entry: the names in bold, the value in italics, then the text.
void WriteEntry(const std::string& names, const std::string& value, const std::string& text,
                std::ostream& out);
// SEE ALSO: the pages named ("sorcomd(1)"), in bold with their sections.
void WriteSeeAlso(const std::vector<std::string>& pages, std::ostream& out);

}  // namespace sorcom_manual
