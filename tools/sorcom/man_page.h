// The manual pages: sorcom's generated from the command tree's own help texts, so it
// cannot drift from --help, and those of sorcomd and sorcom-synth from the descriptions
// their help comes from (program_doc.h). Dated `date`, for `version`.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

namespace sorcom_tool {

void WriteManPage(const CLI::App& app, const std::string& date, const std::string& version,
                  std::ostream& out);
// Today's date as the pages carry it (YYYY-MM-DD, UTC; $SOURCE_DATE_EPOCH when set).
std::string Today();
// The page of `program` ("sorcom", "sorcomd", "sorcom-synth"); false for another name.
bool WriteProgramManPage(const std::string& program, const std::string& date, std::ostream& out);

}  // namespace sorcom_tool
