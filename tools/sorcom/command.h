// The command tree: each family of commands adds its subcommands to the CLI, and the
// chosen subcommand leaves its body in the context, run after parsing so that its
// failures are the tool's own (see failure.h).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>

#include "core/bytes.h"
#include "core/files.h"
#include "output.h"
#include "session.h"

namespace sorcom_tool {

struct Context {
  Options options;
  Session* session = nullptr;
  std::function<Document()> run;
  bool in_shell = false;
  // The shell's reader, set by the shell command.
  std::function<int()> shell;
  // The command looks at the service only (sorcom service ...): it runs without a
  // session, so it starts no service.
  bool without_session = false;
};

// Adds subcommand `name` whose body becomes ctx.run when it is chosen (and none of its
// own subcommands is).
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description,
                     Context& ctx, std::function<Document()> body);
// A command group: a subcommand that needs one of its own subcommands.
CLI::App* AddGroup(CLI::App& parent, const std::string& name, const std::string& description);

// The whole tree for one command line.
std::unique_ptr<CLI::App> BuildApp(Context& ctx);

// The families.
void AddSynthCommands(CLI::App& app, Context& ctx);
void AddControlCommands(CLI::App& app, Context& ctx);
void AddSampleCommands(CLI::App& app, Context& ctx);
void AddItemCommands(CLI::App& app, Context& ctx);
// The sample subcommands that work on bank items (delete, name); `sample` is the group.
void AddSampleItemCommands(CLI::App& sample, Context& ctx);
// Bank files, copies, refresh, reset, SYX export, program transfers and WAV loads; after
// the synth and sample groups exist.
void AddBankCommands(CLI::App& app, Context& ctx);
void AddShellCommand(CLI::App& app, Context& ctx);
// sorcom service status|stop|restart.
void AddServiceCommands(CLI::App& app, Context& ctx);

// The bank a command changed, kept for the next command (kept_banks.h).
inline void Changed(Context& ctx, bool scratch, int16_t synth) {
  if (scratch) {
    ctx.session->ChangedScratch();
  } else {
    ctx.session->ChangedSynth(synth);
  }
}
// Whether the command works on the scratch bank: its own --scratch, or one written
// anywhere else on the command line.
inline bool Scratch(const Context& ctx, bool own) { return own || ctx.options.scratch; }

// The audio file to give the library for `path`: itself, or its conversion into a WAV
// file the library takes (core/audio_file.h).
std::string UsableAudio(const Context& ctx, const std::string& path);
// The state directory of the kept banks, where the audio store and the kept controls
// live ("." without kept banks).
std::string StateDirectory(const Context& ctx);

using core::Le16;
using core::Le32;
using core::RequireReadableFile;

}  // namespace sorcom_tool
