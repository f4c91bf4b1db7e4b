// Completing a command line from the command tree, for bash, zsh and the shell's line
// editor alike, so completion cannot drift from the commands: after the words already
// typed, the word being typed may be a command of the command they name, one of its
// options or the global options, or a value (the files, channels or small number ranges
// the argument takes). `sorcom __complete -- WORDS... CURRENT` prints the candidates, one
// "WORD<tab>WHAT IT IS" line each, and ":files" when file names fit as well; the
// completion scripts installed for bash and zsh only relay them.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sorcom_tool {

struct Candidates {
  std::vector<std::pair<std::string, std::string>> words;  // the word, and what it is
  bool files = false;                                      // file names fit too
};

// The candidates that start with `current`, after `before` (the words after "sorcom").
Candidates Complete(const CLI::App& root, const std::vector<std::string>& before,
                    const std::string& current);
void WriteCandidates(const Candidates& candidates, std::ostream& out);

}  // namespace sorcom_tool
