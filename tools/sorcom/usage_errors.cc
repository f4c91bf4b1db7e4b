// Rewording the parser's errors (see usage_errors.h). The parser's error kind and the
// words themselves say what went wrong; its message is read only for the names it holds.
#include "usage_errors.h"

#include "arguments.h"
#include "command_tree.h"
#include "suggest.h"

namespace sorcom_tool {
namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The parser's kind of error (the name it carries is not always the kind's).
template <typename Kind>
bool Is(const CLI::ParseError& error) {
  return dynamic_cast<const Kind*>(&error) != nullptr;
}

// Every command of the tree below `app` whose name is `word`, as paths from `app`.
void FindDeeper(const CLI::App& app, const std::string& word, const std::string& path,
                std::vector<std::string>& found) {
  for (const CLI::App* sub : VisibleCommands(app)) {
    const std::string here = path.empty() ? sub->get_name() : path + " " + sub->get_name();
    if (sub->check_name(word) && !path.empty()) found.push_back(here);
    FindDeeper(*sub, word, here, found);
  }
}

const CLI::Option* FindNamed(const CLI::App& app, const std::string& name) {
  if (StartsWith(name, "-")) return FindOption(app, name);
  for (const CLI::Option* opt : Positionals(app)) {
    if (opt->get_name() == name) return opt;
  }
  return nullptr;
}

// How a missing option or argument is named: "LEVEL", "-n/--number N".
std::string Named(const CLI::App& app, const std::string& name) {
  const CLI::Option* opt = FindNamed(app, name);
  if (opt == nullptr) return name;
  if (opt->get_positional()) return opt->get_name();
  const std::string value = Placeholder(*opt);
  return OptionNames(*opt) + (value.empty() ? "" : " " + value);
}

std::vector<std::string> OptionWords(const CLI::App& app) {
  std::vector<std::string> words;
  std::vector<const CLI::Option*> options = VisibleOptions(app);
  for (const CLI::Option* opt : InheritedOptions(app)) options.push_back(opt);
  for (const CLI::Option* opt : options) {
    for (const std::string& l : opt->get_lnames()) words.push_back("--" + l);
  }
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

std::string MissingCommand(const CLI::App& app) {
  if (app.get_parent() == nullptr) return "give a command";
  std::vector<std::string> names;
  for (const CLI::App* sub : VisibleCommands(app)) names.push_back(sub->get_name());
  return Quoted(CommandPath(app)) + " needs one of its commands: " + Joined(names);
}

// The words the parser did not expect: those after "expected: ".
std::string FirstUnexpected(const std::string& message) {
  const size_t colon = message.find("expected: ");
  if (colon == std::string::npos) return "";
  std::string rest = message.substr(colon + 10);
  return rest.substr(0, rest.find(' '));
}

std::string UnknownOptionMessage(const CLI::App& at, const std::string& word) {
  const std::string hint = DidYouMean(Suggestions(word.substr(0, word.find('=')), OptionWords(at)));
  return "unknown option " + Quoted(word) + (hint.empty() ? "" : "; " + hint);
}

}  // namespace

std::string UnknownCommandMessage(const CLI::App& command, const std::string& word) {
  std::string message = "unknown command " + Quoted(word);
  std::vector<std::string> names;
  for (const CLI::App* sub : VisibleCommands(command)) names.push_back(sub->get_name());
  std::vector<std::string> close = Suggestions(word, names);
  if (close.empty()) FindDeeper(command, word, "", close);
  const std::string hint = DidYouMean(close);
  return hint.empty() ? message : message + "; " + hint;
}

std::string UsageMessage(const CLI::App& root, const std::vector<std::string>& words,
                         const CLI::ParseError& error) {
  const TreeWalk walk = WalkWords(root, words);
  const CLI::App& at = *walk.command;
  if (!walk.unknown.empty()) return UnknownCommandMessage(at, walk.unknown);
  // An unknown option is the cause, whatever else the parser found missing after it.
  if (!walk.unknown_option.empty()) return UnknownOptionMessage(at, walk.unknown_option);
  std::string message = error.what();
  while (!message.empty() && message.back() == '\n') message.pop_back();
  if (Is<CLI::RequiredError>(error)) {
    const size_t required = message.rfind(" is required");
    if (StartsWith(message, "A subcommand") || StartsWith(message, "Requires at least"))
      return MissingCommand(at);
    if (required != std::string::npos) return "missing " + Named(at, message.substr(0, required));
  } else if (Is<CLI::ArgumentMismatch>(error) && walk.pending != nullptr) {
    return OptionNames(*walk.pending) + " needs a value (" + Placeholder(*walk.pending) + ")";
  } else if (Is<CLI::ArgumentMismatch>(error)) {
    const size_t colon = message.find(':');
    if (colon != std::string::npos && message.find(" required ") != std::string::npos)
      return Named(at, message.substr(0, colon)) + " needs a value";
  } else if (Is<CLI::ExcludesError>(error)) {
    const size_t excludes = message.find(" excludes ");
    if (excludes != std::string::npos) {
      return message.substr(0, excludes) + " and " + message.substr(excludes + 10) +
             " cannot be given together";
    }
  } else if (Is<CLI::ExtrasError>(error)) {
    const std::string word = FirstUnexpected(message);
    if (StartsWith(word, "-")) return UnknownOptionMessage(at, word);
    if (!word.empty()) return "unexpected argument " + Quoted(word);
  } else if (Is<CLI::ValidationError>(error)) {
    // A range check of the parser's own (an option not declared through arguments.h):
    // "NAME: Value V not in range A to B".
    const size_t value = message.find(": Value ");
    const size_t range = message.find(" not in range ");
    const size_t to = message.rfind(" to ");
    if (value != std::string::npos && range != std::string::npos && to > range) {
      return message.substr(0, value) + ": must be a number from " +
             message.substr(range + 14, to - range - 14) + " to " + message.substr(to + 4) +
             ", not " + Quoted(message.substr(value + 8, range - value - 8));
    }
  } else if (Is<CLI::ConversionError>(error)) {
    const size_t eq = message.find(" = ");
    if (StartsWith(message, "Could not convert: ") && eq != std::string::npos)
      return message.substr(19, eq - 19) + ": " + Quoted(message.substr(eq + 3)) +
             " is not a value it takes";
  } else if (Is<CLI::RequiresError>(error)) {
    const size_t requires_at = message.find(" requires ");
    if (requires_at != std::string::npos)
      return message.substr(0, requires_at) + " needs " + message.substr(requires_at + 10);
  }
  return message;
}

}  // namespace sorcom_tool
