// Declaring arguments (see arguments.h). What a value may be is kept in the option's
// option text, a slot of the parser that the tool's own help never shows: "file", "text",
// "channel [WORD]" or "number LOW HIGH".
#include "arguments.h"

#include <sstream>

namespace sorcom_tool {
namespace {

bool IsPositional(const std::string& names) { return !names.empty() && names[0] != '-'; }

CLI::Validator InRange(int low, int high) {
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        size_t used = 0;
        long value = 0;
        try {
          value = std::stol(text, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used == text.size() && !text.empty() && value >= low && value <= high) return {};
        return "must be a number from " + std::to_string(low) + " to " + std::to_string(high) +
               ", not '" + text + "'";
      },
      "", "range");
}

CLI::Option* Mark(CLI::Option* opt, const std::string& placeholder, const std::string& plan) {
  opt->type_name(placeholder);
  opt->option_text(plan);
  return opt;
}

std::string NumberSpec(int low, int high) {
  return "number " + std::to_string(low) + " " + std::to_string(high);
}

std::string PlaceholderFor(const std::string& names, const std::string& placeholder) {
  return IsPositional(names) ? names : placeholder;
}

}  // namespace

ValueRule ValuesOf(const CLI::Option& option) {
  std::istringstream in(option.get_option_text());
  std::string kind;
  in >> kind;
  ValueRule plan;
  if (kind == "file") {
    plan.kind = ValueKind::kFile;
  } else if (kind == "channel") {
    plan.kind = ValueKind::kChannel;
    in >> plan.word;
  } else if (kind == "number" && (in >> plan.low >> plan.high)) {
    plan.kind = ValueKind::kNumber;
  }
  return plan;
}

std::string Placeholder(const CLI::Option& option) {
  if (option.get_expected_max() == 0) return "";
  const std::string type = option.get_type_name();
  if (!option.get_option_text().empty() || type.empty()) return type;
  // An option declared without these helpers shows the parser's own type: say N for a
  // number and VALUE for anything else.
  const std::string base = type.substr(0, type.find(':'));
  if (base == "INT" || base == "UINT") return "N";
  if (base == "TEXT" || base == "FLOAT" || base == "BOOLEAN") return "VALUE";
  return base;
}

CLI::Option* AddNumber(CLI::App& cmd, const std::string& names, int& value, int low, int high,
                       const std::string& help, const std::string& placeholder) {
  return Mark(cmd.add_option(names, value, help)->check(InRange(low, high)),
              PlaceholderFor(names, placeholder), NumberSpec(low, high));
}

CLI::Option* AddNumber(CLI::App& cmd, const std::string& names, std::optional<int>& value, int low,
                       int high, const std::string& help, const std::string& placeholder) {
  return Mark(cmd.add_option(names, value, help)->check(InRange(low, high)),
              PlaceholderFor(names, placeholder), NumberSpec(low, high));
}

CLI::Option* AddNumbers(CLI::App& cmd, const std::string& names, std::vector<int>& values, int low,
                        int high, const std::string& help) {
  return Mark(cmd.add_option(names, values, help)->check(InRange(low, high)),
              PlaceholderFor(names, "N"), NumberSpec(low, high));
}

CLI::Option* AddFile(CLI::App& cmd, const std::string& names, std::string& value,
                     const std::string& help) {
  return Mark(cmd.add_option(names, value, help), PlaceholderFor(names, "FILE"), "file");
}

CLI::Option* AddChannel(CLI::App& cmd, const std::string& names, std::string& value,
                        const std::string& word, const std::string& help) {
  return Mark(cmd.add_option(names, value, help), PlaceholderFor(names, "CH"), "channel " + word);
}

CLI::Option* AddText(CLI::App& cmd, const std::string& names, std::string& value,
                     const std::string& help, const std::string& placeholder) {
  return Mark(cmd.add_option(names, value, help), PlaceholderFor(names, placeholder), "text");
}

}  // namespace sorcom_tool
