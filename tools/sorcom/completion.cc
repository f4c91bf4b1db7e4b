// Completion over the command tree (see completion.h).
#include "completion.h"

#include "arguments.h"
#include "command_tree.h"

namespace sorcom_tool {
namespace {

// Number ranges up to this many values are offered whole (the synths, the effect presets
// of the daughterboard); longer ones are left to the user.
constexpr int kListedNumbers = 16;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class Collector {
 public:
  explicit Collector(const std::string& current) : current_(current) {}
  void Add(const std::string& word, const std::string& what) {
    if (!StartsWith(word, current_)) return;
    for (const auto& [known, _] : out_.words) {
      if (known == word) return;
    }
    out_.words.emplace_back(word, what);
  }
  void Files() { out_.files = true; }
  Candidates Done() { return std::move(out_); }

 private:
  const std::string& current_;
  Candidates out_;
};

void AddValues(const CLI::Option& opt, Collector& c) {
  const ValueRule plan = ValuesOf(opt);
  switch (plan.kind) {
    case ValueKind::kFile:
      c.Files();
      break;
    case ValueKind::kChannel:
      for (int ch = 1; ch <= 16; ++ch) c.Add(std::to_string(ch), "MIDI channel");
      if (!plan.word.empty()) c.Add(plan.word, "");
      break;
    case ValueKind::kNumber:
      if (plan.high - plan.low < kListedNumbers) {
        for (int n = plan.low; n <= plan.high; ++n) c.Add(std::to_string(n), opt.get_description());
      }
      break;
    case ValueKind::kText:
      break;
  }
}

void AddOptions(const CLI::App& command, Collector& c) {
  std::vector<const CLI::Option*> options = VisibleOptions(command);
  for (const CLI::Option* opt : InheritedOptions(command)) options.push_back(opt);
  for (const CLI::Option* opt : options) {
    for (const std::string& l : opt->get_lnames()) c.Add("--" + l, opt->get_description());
    if (opt->get_lnames().empty()) {
      for (const std::string& s : opt->get_snames()) c.Add("-" + s, opt->get_description());
    }
  }
}

void AddCommands(const CLI::App& command, Collector& c) {
  for (const CLI::App* sub : VisibleCommands(command))
    c.Add(sub->get_name(), sub->get_description());
}

// The words after `help`, which name a command.
std::vector<std::string> HelpWords(const std::vector<std::string>& before) {
  std::vector<std::string> words;
  bool after_help = false;
  for (const std::string& w : before) {
    if (after_help && !StartsWith(w, "-")) words.push_back(w);
    after_help = after_help || w == "help";
  }
  return words;
}

}  // namespace

Candidates Complete(const CLI::App& root, const std::vector<std::string>& before,
                    const std::string& current) {
  Collector c(current);
  const TreeWalk walk = WalkWords(root, before);
  if (walk.pending != nullptr) {
    AddValues(*walk.pending, c);
    return c.Done();
  }
  if (!walk.unknown.empty()) return c.Done();
  const CLI::App& at = *walk.command;
  if (StartsWith(current, "-")) {
    AddOptions(at, c);
    return c.Done();
  }
  if (at.get_parent() == &root && at.get_name() == "help") {
    const TreeWalk named = WalkWords(root, HelpWords(before));
    if (named.unknown.empty()) AddCommands(*named.command, c);
    return c.Done();
  }
  AddCommands(at, c);
  size_t index = 0;
  for (const CLI::Option* opt : Positionals(at)) {
    const int most = opt->get_items_expected_max();
    if (walk.positionals < index + static_cast<size_t>(most) || most > 1) {
      AddValues(*opt, c);
      break;
    }
    index += static_cast<size_t>(most);
  }
  return c.Done();
}

void WriteCandidates(const Candidates& candidates, std::ostream& out) {
  for (const auto& [word, what] : candidates.words) out << word << '\t' << what << '\n';
  if (candidates.files) out << ":files\n";
}

}  // namespace sorcom_tool
