// A library instance for the synth tests: a PosixPlatform on a fresh temporary Windows
// and module directory, its virtual MIDI devices emptied so each test builds the device
// set it needs, a CSorcomApp after its load work, and a message-box handler that records
// what would have been shown and then runs `while_shown` (a caller getting in while a
// prompt is up).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/synth.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "platform/task_lock.h"
#include "support/temp_dir.h"
#include "synth/discovery.h"
#include "synth/synth.h"

namespace sorcom::testing {

struct ShownMessage {
  std::string text;
  unsigned style;
  unsigned help_id;
};

class SynthFixture : public ::testing::Test {
 protected:
  SynthFixture()
      : platform(PosixPlatform::Options{dir.path(), dir.path()}),
        app(std::make_unique<CSorcomApp>(platform)) {
    app->InitInstance();
    platform.SetMessageBoxHandler(&SynthFixture::RecordMessage, this);
    midi().ClearDevices();
  }

  VirtualMidiSystem& midi() { return platform.VirtualMidi(); }
  sorcom_emu::Synth& emu(int id) { return *midi().EmulatedSynth(id); }

  // A synth whose ports end in `port` (the usual set: main output, daughterboard output,
  // input); returns its emulator id.
  int AddSynth(const std::string& port, bool daughter = true, bool input = true) {
    const int id = midi().AddSynth();
    midi().AddOutput("DMQ Pro Main Synth Out " + port, id, kVirtualPortMain, 0);
    if (daughter)
      midi().AddOutput("DMQ Pro Daughter Synth Out " + port, id, kVirtualPortDaughter, 0);
    if (input) midi().AddInput("DMQ Pro Main Synth In " + port, id, 0);
    return id;
  }

  void WriteIni(const std::string& contents) { dir.Write("sorcom.ini", contents); }
  // A settings value as the platform reads it; "<absent>" when the key is missing.
  std::string Ini(const std::string& section, const std::string& key,
                  const std::string& file = "sorcom.ini") {
    return platform.GetPrivateProfileString(section, key, "<absent>", file);
  }

  void Scan() {
    TaskGuard guard(app->lock());
    FindSynths(*app);
  }
  CSynth& synth(int index) { return *app->Synth(static_cast<int16_t>(index)); }

  TempDir dir;
  PosixPlatform platform;
  // Before the app, so they outlive it: its exit work may still show something.
  std::vector<ShownMessage> shown;
  std::function<void()> while_shown;
  std::unique_ptr<CSorcomApp> app;

 private:
  static int RecordMessage(uint16_t, const char* text, const char*, unsigned style,
                           unsigned help_id, void* user) {
    auto* self = static_cast<SynthFixture*>(user);
    self->shown.push_back({text, style, help_id});
    if (self->while_shown) self->while_shown();
    return kIdOk;
  }
};

}  // namespace sorcom::testing
