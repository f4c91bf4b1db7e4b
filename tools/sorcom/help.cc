// Laying out the help pages (see help.h). Descriptions are wrapped to 80 columns beside
// a 28-column name column.
#include "help.h"

#include <sstream>
#include <vector>

#include "command_tree.h"

namespace sorcom_tool {
namespace {

constexpr size_t kNameColumn = 28;
constexpr size_t kWidth = 80;

// `text` word-wrapped into lines of `width`.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line, word;
  while (in >> word) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void Entry(std::ostringstream& out, const std::string& name, const std::string& text) {
  std::string head = "  " + name;
  const std::vector<std::string> lines = Wrap(text, kWidth - kNameColumn - 2);
  if (head.size() + 2 > kNameColumn) {
    out << head << '\n';
    head.clear();
  }
  for (size_t i = 0; i < lines.size() || i == 0; ++i) {
    std::string pad = i == 0 ? head : "";
    pad.resize(kNameColumn, ' ');
    out << pad << (i < lines.size() ? lines[i] : "") << '\n';
  }
}

std::string OptionText(const CLI::Option& opt) {
  std::string text = opt.get_description();
  if (opt.get_required()) text += " (required)";
  for (const CLI::Option* other : opt.get_excludes())
    text += " (not with " + OptionNames(*other) + ")";
  return text;
}

void OptionSection(std::ostringstream& out, const std::string& title,
                   const std::vector<const CLI::Option*>& options) {
  if (options.empty()) return;
  out << '\n' << title << ":\n";
  for (const CLI::Option* opt : options) Entry(out, OptionLabel(*opt), OptionText(*opt));
}

class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    return HelpPage(*app);
  }
};

}  // namespace

std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter() {
  return std::make_shared<HelpFormatter>();
}

std::string HelpPage(const CLI::App& app) {
  std::ostringstream out;
  const bool top = app.get_parent() == nullptr;
  std::string path = app.get_name();
  for (const CLI::App* up = app.get_parent(); up != nullptr; up = up->get_parent())
    path = up->get_name() + " " + path;
  for (const std::string& line : Wrap(app.get_description(), kWidth)) out << line << '\n';
  out << "\nUsage: " << UsageLine(app, path) << '\n';

  const std::vector<const CLI::Option*> positionals = Positionals(app);
  if (!positionals.empty()) {
    out << "\nArguments:\n";
    for (const CLI::Option* opt : positionals) {
      const std::string several = opt->get_items_expected_max() > 1 ? "..." : "";
      Entry(out, opt->get_name() + several, opt->get_description());
    }
  }
  OptionSection(out, "Options", VisibleOptions(app));
  const std::vector<const CLI::App*> commands = VisibleCommands(app);
  if (!commands.empty()) {
    out << "\nCommands:\n";
    for (const CLI::App* sub : commands) Entry(out, sub->get_name(), sub->get_description());
  }
  OptionSection(out, "Global options (before or after the command)", InheritedOptions(app));
  if (top && !app.get_footer().empty()) out << '\n' << app.get_footer() << '\n';
  if (!top && !commands.empty())
    out << "\nRun 'sorcom help " << CommandPath(app) << " COMMAND' for the options of a command.\n";
  return out.str();
}

}  // namespace sorcom_tool
