// The arguments and options of the commands, declared one way so that the help, the
// manual, the completion and the usage errors all read them alike: a value's placeholder
// (N, FILE, CH, ...) is its type name; what may be given (a file, a channel, a number
// from a range) is recorded with it; numbers are checked with the tool's own wording
// ("LEVEL: must be a number from 0 to 127, not '200'").
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sorcom_tool {

// What a value may be, for completion.
enum class ValueKind { kText, kFile, kChannel, kNumber };
struct ValueRule {
  ValueKind kind = ValueKind::kText;
  int low = 0, high = 0;  // kNumber
  std::string word;       // kChannel: the word it takes besides 1-16 ("all", "off"), if any
};
// The plan recorded for an option that takes a value (kText when none was).
ValueRule ValuesOf(const CLI::Option& option);
// The placeholder of an option's value ("" for a flag).
std::string Placeholder(const CLI::Option& option);

// A number from low to high. `names` is "-n,--number" for an option (shown with
// `placeholder`) or the placeholder itself for a positional ("LEVEL").
CLI::Option* AddNumber(CLI::App& cmd, const std::string& names, int& value, int low, int high,
                       const std::string& help, const std::string& placeholder = "N");
CLI::Option* AddNumber(CLI::App& cmd, const std::string& names, std::optional<int>& value, int low,
                       int high, const std::string& help, const std::string& placeholder = "N");
CLI::Option* AddNumbers(CLI::App& cmd, const std::string& names, std::vector<int>& values, int low,
                        int high, const std::string& help);
// A file name (completed as one).
CLI::Option* AddFile(CLI::App& cmd, const std::string& names, std::string& value,
                     const std::string& help);
// A MIDI channel 1-16, and `word` ("all", "off") where the command takes one.
CLI::Option* AddChannel(CLI::App& cmd, const std::string& names, std::string& value,
                        const std::string& word, const std::string& help);
// Any other word.
CLI::Option* AddText(CLI::App& cmd, const std::string& names, std::string& value,
                     const std::string& help, const std::string& placeholder);

}  // namespace sorcom_tool
