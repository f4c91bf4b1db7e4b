// What a program of the project says about itself, written once: the help it prints
// (`--help`, and after a usage error) and its manual page are both made from it. The
// sorcom tool's own help and manual come from its command tree instead; this is for the
// programs with a plain option list, sorcomd and sorcom-synth.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sorcom_manual {

struct OptionDoc {
  std::string names;  // "--socket", "--raw-in, --raw-out"
  std::string value;  // "PATH", "" for a flag
  std::string text;
};

struct ProgramDoc {
  std::string name;
  std::string summary;                   // the NAME line's words after the dash
  std::vector<std::string> synopsis;     // usage forms, without the program's name
  std::vector<std::string> description;  // paragraphs
  std::vector<OptionDoc> options;
  std::vector<OptionDoc> environment;  // variable, "", what it does
  std::vector<OptionDoc> files;
  std::string exit_status;
  std::vector<std::string> see_also;
};

// The help text: "usage: NAME FORM" lines, then the options aligned.
std::string UsageText(const ProgramDoc& doc);
void WriteManPage(const ProgramDoc& doc, const std::string& date, const std::string& version,
                  std::ostream& out);

const ProgramDoc& SorcomdDoc();
const ProgramDoc& SorcomSynthDoc();

}  // namespace sorcom_manual
