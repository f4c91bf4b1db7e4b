// Reading the command tree the way people see it, for the help pages, the manual, the
// completion and the usage errors alike: the commands and options a command shows (hidden
// ones left out), how an option is written ("-n, --number N"), a command's usage line, and
// which command a list of words names.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace sorcom_tool {

// The subcommands shown in the help.
std::vector<const CLI::App*> VisibleCommands(const CLI::App& app);
// The options (not the positional arguments) shown in the help, --help among them.
std::vector<const CLI::Option*> VisibleOptions(const CLI::App& app);
std::vector<const CLI::Option*> Positionals(const CLI::App& app);
// The options a command takes from the commands above it (the global options), in order.
std::vector<const CLI::Option*> InheritedOptions(const CLI::App& app);

// "-n, --number N", "--json", "-h, --help".
std::string OptionLabel(const CLI::Option& option);
// "-n/--number", for messages.
std::string OptionNames(const CLI::Option& option);
// "N", "N..." (several), "[LEVEL]" (may be left out).
std::string PositionalLabel(const CLI::Option& option);
// "sorcom programs delete [OPTIONS] N...".
std::string UsageLine(const CLI::App& app, const std::string& path);
// "programs delete" (the root's own name left out).
std::string CommandPath(const CLI::App& app);

// Where a list of words leads in the tree: the deepest command they name, the words that
// led there, and the first word that stands where a command name belongs but names none
// ("" when there is none). Option words and the values of options that take one are
// skipped.
struct TreeWalk {
  const CLI::App* command = nullptr;
  std::string unknown;
  // The first option word that names no option of the command it follows ("" for none).
  std::string unknown_option;
  // The option whose value is still missing at the end of the words (null when none).
  const CLI::Option* pending = nullptr;
  // Positional arguments given to the command reached.
  size_t positionals = 0;
};
TreeWalk WalkWords(const CLI::App& root, const std::vector<std::string>& words);
// The option of `app` (or of a command above it) that `word` names ("--out=x" names
// --out), or null.
const CLI::Option* FindOption(const CLI::App& app, const std::string& word);

}  // namespace sorcom_tool
