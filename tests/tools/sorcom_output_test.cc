// What the tool says happened, and what it asks before it replaces unsaved work: the
// sample headers a drum load filled, one percentage in the progress line, a sample's
// frames times bits labelled as such, and a bank open or copy over a synth bank with
// unsaved changes only after a yes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sorcom_tool_fixture.h"

namespace {

using sorcom::testing::ProcessResult;
using sorcom::testing::RunOnTerminal;
using sorcom::testing::SorcomTool;

uint32_t Le32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

// Every sample header a drum load reports holds the loaded file.
TEST_F(SorcomTool, ADrumLoadNamesEverySampleHeaderItFilled) {
  const std::string wav = CopyWav("kick.wav");
  const std::vector<std::pair<int, std::vector<int>>> notes = {
      {36, {166}}, {34, {316, 78}}, {87, {233, 171}}};
  for (const auto& [note, headers] : notes) {
    SCOPED_TRACE(note);
    const ProcessResult r =
        Run({"--fresh", "--json", "sample", "load", wav, "--drum", std::to_string(note)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string list;
    for (const int h : headers) list += (list.empty() ? "" : ",") + std::to_string(h);
    EXPECT_NE(r.out.find("\"drum_note\":" + std::to_string(note) + ",\"sample_header_numbers\":[" +
                         list + "]}"),
              std::string::npos)
        << r.out;
    for (const int h : headers) {
      const ProcessResult shown = Run({"--json", "headers", "show", std::to_string(h)});
      EXPECT_NE(shown.out.find("\"file\":\"" + wav + "\""), std::string::npos)
          << h << ": " << shown.out;
    }
  }
}

TEST_F(SorcomTool, SampleInfoLabelsFramesTimesBits) {
  const std::string wav = CopyWav("x.wav");
  ASSERT_EQ(Run({"--fresh", "-q", "sample", "load", wav, "-p", "2"}).status, 0);
  const std::string bytes = dir_.Read("x.wav");
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  const uint32_t frames = Le32At(bytes, data + 4) / 2;  // 16-bit mono
  const ProcessResult json = Run({"--json", "sample", "info", "330"});
  EXPECT_NE(json.out.find("\"bits\":16,\"frames_times_bits\":" + std::to_string(frames * 16)),
            std::string::npos)
      << json.out;
  const ProcessResult text = Run({"sample", "info", "330"});
  EXPECT_NE(text.out.find("frames times bits  " + std::to_string(frames * 16) + "\n"),
            std::string::npos)
      << text.out;
  for (const ProcessResult* r : {&json, &text})
    EXPECT_EQ(r->out.find("original"), std::string::npos) << r->out;
}

// The library's status texts carry a percentage of their own; each drawn state of the line
// shows one.
TEST_F(SorcomTool, TheProgressLineShowsOnePercentage) {
  const std::string wav = CopyWav("x.wav");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--fresh", "sample", "send", wav, "--number", "331"},
        std::vector<std::string>{"--fresh", "bank", "refresh"}}) {
    const ProcessResult r = RunOnTerminal(Plan(args), {});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string& out = r.out;
    size_t states = 0;
    for (size_t at = out.find("\r\033[K"); at != std::string::npos;) {
      const size_t next = out.find("\r\033[K", at + 1);
      const std::string state = out.substr(at, next == std::string::npos ? next : next - at);
      size_t percents = 0;
      for (const char c : state) percents += c == '%' ? 1 : 0;
      EXPECT_LE(percents, 1u) << state;
      if (percents == 1) ++states;
      at = next;
    }
    EXPECT_GT(states, 1u) << out;
    EXPECT_EQ(out.find("%)"), std::string::npos) << out;
  }
}

// A bank open or a copy into a synth bank with unsaved changes goes ahead only after a yes
// at a terminal or with --yes; otherwise the synth bank stays as it was.
TEST_F(SorcomTool, ReplacingUnsavedChangesOfTheSynthBankAsksFirst) {
  const std::string wav = CopyWav("x.wav");
  const std::string bank = dir_.File("b.sbf");
  // The synth bank saved with program 5, copied to the scratch bank, then program 5
  // deleted (unsaved) or not.
  const auto prepare = [&](bool unsaved) {
    const std::string lines = "sample load " + wav + " -p 5\nbank save -o " + bank +
                              "\nbank copy --to-scratch\n" + (unsaved ? "programs delete 5\n" : "");
    ASSERT_EQ(Run({"--fresh", "-q", "shell"}, lines).status, 0);
  };
  const std::string question = "sorcom: The synth bank of synth 0 has unsaved changes, which ";
  const std::string refused =
      "sorcom: the synth bank has unsaved changes and was left as it is (save them with 'sorcom "
      "bank save -o FILE', or give --yes to replace them)\n";
  struct Case {
    std::string name;
    bool unsaved;
    std::vector<std::string> args;
    std::string answer;  // typed at a terminal; "" runs with stdin a pipe
    int status;
    bool replaced;  // the loaded program 5 is back
  };
  const std::vector<Case> cases = {
      {"open, piped", true, {"bank", "open", bank}, "", 1, false},
      {"open, --no", true, {"--no", "bank", "open", bank}, "", 1, false},
      {"open, --yes", true, {"--yes", "bank", "open", bank}, "", 0, true},
      {"open, yes at the terminal", true, {"bank", "open", bank}, "y\r", 0, true},
      {"open, Enter at the terminal", true, {"bank", "open", bank}, "\r", 1, false},
      {"copy, piped", true, {"bank", "copy", "--to-synth"}, "", 1, false},
      {"copy, --yes", true, {"-y", "bank", "copy", "--to-synth"}, "", 0, true},
      {"copy, yes at the terminal", true, {"bank", "copy", "--to-synth"}, "yes\r", 0, true},
      {"open over a saved bank", false, {"bank", "open", bank}, "", 0, true},
      {"open into the scratch bank", true, {"bank", "open", bank, "--scratch"}, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.unsaved);
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r;
    if (c.answer.empty()) {
      r = Run(args);
      EXPECT_EQ(r.err.find(question), std::string::npos) << "asked without a terminal: " << r.err;
      EXPECT_EQ(r.err, c.status == 0 ? "" : refused);
    } else {
      r = RunOnTerminal(Plan(args), {{"Replace them? [y/N] ", c.answer}});
      EXPECT_NE(Lines(r.out).find(question), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.status, c.status) << r.err << r.out;
    EXPECT_EQ(Run({"programs", "show", "5"}).out.find("x.wav") != std::string::npos, c.replaced);
  }
}

}  // namespace
