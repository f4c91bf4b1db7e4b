// The command tree as people see it (see command_tree.h).
#include "command_tree.h"

#include <cctype>
#include <set>

#include "arguments.h"

namespace sorcom_tool {
namespace {

bool Visible(const CLI::Option* opt) { return !opt->get_group().empty(); }

bool TakesValue(const CLI::Option& opt) { return opt.get_expected_max() > 0; }

bool LooksLikeNumber(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && std::isdigit(static_cast<unsigned char>(word[1]));
}

}  // namespace

std::vector<const CLI::App*> VisibleCommands(const CLI::App& app) {
  std::vector<const CLI::App*> out;
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (!sub->get_group().empty()) out.push_back(sub);
  }
  return out;
}

std::vector<const CLI::Option*> VisibleOptions(const CLI::App& app) {
  return app.get_options(
      [](const CLI::Option* opt) { return Visible(opt) && !opt->get_positional(); });
}

std::vector<const CLI::Option*> Positionals(const CLI::App& app) {
  return app.get_options(
      [](const CLI::Option* opt) { return Visible(opt) && opt->get_positional(); });
}

std::vector<const CLI::Option*> InheritedOptions(const CLI::App& app) {
  // An option of a command above that has the name of a closer one is not reached.
  std::set<std::string> seen;
  const auto named_before = [&seen](const CLI::Option* opt) {
    bool known = false;
    for (const std::string& l : opt->get_lnames()) known = !seen.insert("--" + l).second || known;
    for (const std::string& s : opt->get_snames()) known = !seen.insert("-" + s).second || known;
    return known;
  };
  for (const CLI::Option* opt : VisibleOptions(app)) named_before(opt);
  std::vector<const CLI::Option*> out;
  for (const CLI::App* up = app.get_parent(); up != nullptr; up = up->get_parent()) {
    for (const CLI::Option* opt : VisibleOptions(*up)) {
      if (!named_before(opt)) out.push_back(opt);
    }
  }
  return out;
}

std::string OptionNames(const CLI::Option& option) {
  std::string names;
  for (const std::string& s : option.get_snames()) names += (names.empty() ? "-" : "/-") + s;
  for (const std::string& l : option.get_lnames()) names += (names.empty() ? "--" : "/--") + l;
  return names;
}

std::string OptionLabel(const CLI::Option& option) {
  std::string label;
  for (const std::string& s : option.get_snames()) label += (label.empty() ? "-" : ", -") + s;
  for (const std::string& l : option.get_lnames()) label += (label.empty() ? "--" : ", --") + l;
  const std::string value = Placeholder(option);
  if (!value.empty()) label += " " + value;
  return label;
}

std::string PositionalLabel(const CLI::Option& option) {
  std::string label = option.get_name();
  if (option.get_items_expected_max() > 1) label += "...";
  return option.get_required() ? label : "[" + label + "]";
}

std::string UsageLine(const CLI::App& app, const std::string& path) {
  std::string line = path;
  if (!InheritedOptions(app).empty() || VisibleOptions(app).size() > 1) line += " [OPTIONS]";
  for (const CLI::Option* opt : Positionals(app)) line += " " + PositionalLabel(*opt);
  if (!VisibleCommands(app).empty())
    line += app.get_require_subcommand_min() > 0 ? " COMMAND" : " [COMMAND]";
  return line;
}

std::string CommandPath(const CLI::App& app) {
  std::string path;
  for (const CLI::App* at = &app; at->get_parent() != nullptr; at = at->get_parent())
    path = at->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

const CLI::Option* FindOption(const CLI::App& app, const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return nullptr;
  std::string name = word;
  if (word[1] == '-') {
    name = word.substr(0, word.find('='));
  } else if (word.size() > 2) {
    name = word.substr(0, 2);  // "-n5": -n with its value
  }
  for (const CLI::App* at = &app; at != nullptr; at = at->get_parent()) {
    for (const CLI::Option* opt : at->get_options()) {
      if (!opt->get_positional() && opt->check_name(name)) return opt;
    }
  }
  return nullptr;
}

TreeWalk WalkWords(const CLI::App& root, const std::vector<std::string>& words) {
  TreeWalk walk;
  walk.command = &root;
  bool only_positionals = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (!only_positionals && w == "--") {
      only_positionals = true;
      continue;
    }
    if (!only_positionals && w.size() > 1 && w[0] == '-' && !LooksLikeNumber(w)) {
      const CLI::Option* opt = FindOption(*walk.command, w);
      if (opt == nullptr && walk.unknown_option.empty()) walk.unknown_option = w;
      const bool attached = w.find('=') != std::string::npos || (w[1] != '-' && w.size() > 2);
      if (opt != nullptr && TakesValue(*opt) && !attached) {
        if (i + 1 == words.size()) {
          walk.pending = opt;
        } else {
          ++i;
        }
      }
      continue;
    }
    const CLI::App* next = nullptr;
    if (!only_positionals) {
      for (const CLI::App* sub : walk.command->get_subcommands({})) {
        if (sub->check_name(w)) next = sub;
      }
    }
    if (next != nullptr) {
      walk.command = next;
      walk.positionals = 0;
      continue;
    }
    size_t room = 0;
    for (const CLI::Option* opt : Positionals(*walk.command)) {
      const int most = opt->get_items_expected_max();
      room = most > 1 ? words.size() : room + static_cast<size_t>(most);
    }
    if (walk.positionals >= room && !walk.command->get_subcommands({}).empty()) {
      walk.unknown = w;
      break;
    }
    ++walk.positionals;
  }
  return walk;
}

}  // namespace sorcom_tool
