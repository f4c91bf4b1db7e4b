// The synth scan: which devices become synths, how ports are paired and named, what is
// shown when a port cannot be opened, the ignore list and the diagnostics file, the
// registry bound, the reboot clean-up and the halt.
#include <gtest/gtest.h>

#include "resources/strings.h"
#include "synth/synth_fixture.h"

namespace sorcom {
namespace {

using testing::ShownMessage;
using testing::SynthFixture;

using Discovery = SynthFixture;

// The digit at the end of a port name ties outputs and inputs together and gives the synth its
// number. The order in which devices were added decides only the device numbers and the order of
// registration.
TEST_F(Discovery, PairsEachOutputWithTheInputOfItsOwnDigit) {
  // Inputs in the opposite order, so pairing by position would go wrong.
  const int one = midi().AddSynth();
  const int two = midi().AddSynth();
  midi().AddOutput("DMQ Pro Main Synth Out 1", one, kVirtualPortMain, 0);
  midi().AddOutput("DMQ Pro Main Synth Out 2", two, kVirtualPortMain, 0);
  midi().AddInput("DMQ Pro Main Synth In 2", two, 0);
  midi().AddInput("DMQ Pro Main Synth In 1", one, 0);
  // Timeouts are looked up by the name of the output device, not by the synth's name "Sorvello 1".
  WriteIni("[Timeouts]\nDMQ Pro Main Synth Out 1=1500\nDMQ Pro Main Synth Out 2=2500\n");
  Scan();

  ASSERT_EQ(app->m_nSynths, 2);
  EXPECT_TRUE(app->m_bInitialized);
  EXPECT_STREQ(synth(0).name(), "Sorvello 1");
  EXPECT_STREQ(synth(1).name(), "Sorvello 2");
  EXPECT_EQ(synth(0).m_nOutDevice, 0);
  EXPECT_EQ(synth(1).m_nOutDevice, 1);
  // "In 1" was added second, so output device 0 is paired with input device 1, and the other way
  // round for the second synth.
  EXPECT_EQ(synth(0).m_nInDevice, 1);
  EXPECT_EQ(synth(1).m_nInDevice, 0);
  EXPECT_EQ(synth(0).m_nIndex, 0);
  EXPECT_EQ(synth(1).m_nIndex, 1);
  EXPECT_EQ(synth(0).m_nTimeout, 1500);
  EXPECT_EQ(synth(1).m_nTimeout, 2500);
  EXPECT_NE(synth(0).m_hMidiOut, 0);
  EXPECT_NE(synth(0).m_hMidiIn, 0);
  // A synth without a daughterboard is complete: device -1 and handle 0 mark its absence, and no
  // message is shown.
  EXPECT_EQ(synth(0).m_nDaughterOutDevice, -1);
  EXPECT_EQ(synth(0).m_hDaughterOut, 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Discovery, DefaultTimeoutAndStartingState) {
  AddSynth("1");
  Scan();
  ASSERT_EQ(app->m_nSynths, 1);
  const CSynth& s = synth(0);
  // No settings file was written, so this is the value used when the output's name has no timeout
  // key.
  EXPECT_EQ(s.m_nTimeout, 2000);
  EXPECT_EQ(s.m_nMasterVolume, 127);
  EXPECT_EQ(s.m_nReverbPreset, 1);
  EXPECT_EQ(s.m_nChorusPreset, 1);
  EXPECT_EQ(s.m_nDaughterFxPreset, 0);
  EXPECT_EQ(s.m_nDaughterReverbPreset, 1);
  EXPECT_EQ(s.m_nDaughterChorusPreset, 1);
  EXPECT_EQ(s.m_bInitialized, 0);
  EXPECT_EQ(s.m_nSynthChanges, 0);
  // The dirty masks start with all bits set, so everything counts as changed until it has been
  // read from the synth.
  EXPECT_EQ(s.m_programDirtyMasks[511], 0xFFFFFFFFu);
  EXPECT_EQ(s.m_keymapDirtyMasks[0], 0xFFFFFFFFu);
  // Sample headers are marked below the limit of 512 only.
  EXPECT_EQ(s.m_sampleDirtyMasks[511], 0xFFFFFFFFu);
  EXPECT_EQ(s.m_sampleDirtyMasks[512], 0u);
}

TEST_F(Discovery, ReadsTheDelaysIntoTheLibraryValues) {
  AddSynth("1");
  // The delays sit in the library's own section and apply to all synths, unlike the timeouts,
  // which are set per device.
  WriteIni("[Sorcom]\nPatch Delay=25\nSample Delay=300\n");
  Scan();
  EXPECT_EQ(app->values.patch_delay, 25);
  EXPECT_EQ(app->values.sample_delay, 300);
}

TEST_F(Discovery, NamesAreMatchedByPrefixWithoutCaseButTheDaughterboardExactly) {
  const int a = midi().AddSynth();
  // Main outputs and inputs match in any case, so the lower-case pair still makes a synth.
  midi().AddOutput("dmq pro main synth out 1", a, kVirtualPortMain, 0);
  midi().AddOutput("DMQ PRO DAUGHTER SYNTH OUT 1", a, kVirtualPortDaughter, 0);
  midi().AddInput("dmq pro main synth in 1", a, 0);
  const int b = midi().AddSynth();
  midi().AddOutput("DMQ Pro Main Synth Out 2", b, kVirtualPortMain, 0);
  midi().AddOutput("DMQ Pro Daughter Synth Out 2", b, kVirtualPortDaughter, 0);
  midi().AddInput("DMQ Pro Main Synth In 2", b, 0);
  Scan();

  ASSERT_EQ(app->m_nSynths, 2);
  EXPECT_STREQ(synth(0).name(), "Sorvello 1");
  EXPECT_EQ(synth(0).m_nDaughterOutDevice, -1);  // case counts for the daughterboard
  EXPECT_EQ(synth(0).m_hDaughterOut, 0);
  // Outputs are numbered in the order they were added: two for the first port, then main 2 and
  // daughter 3 for the second.
  EXPECT_EQ(synth(1).m_nDaughterOutDevice, 3);
  EXPECT_NE(synth(1).m_hDaughterOut, 0);
}

TEST_F(Discovery, APortNameEndingInALetterIsPortZero) {
  const int id = midi().AddSynth();
  // A decoy: it comes first, but its digit 1 does not match port zero. The scan must pass over it
  // and take the input at device 1.
  midi().AddInput("DMQ Pro Main Synth In 1", id, 0);
  midi().AddOutput("DMQ Pro Main Synth Out A", id, kVirtualPortMain, 0);
  midi().AddOutput("DMQ Pro Daughter Synth Out A", id, kVirtualPortDaughter, 0);
  // A and B are different letters, yet neither is a digit, so both count as port zero and the two
  // names are paired.
  midi().AddInput("DMQ Pro Main Synth In B", id, 0);
  Scan();

  ASSERT_EQ(app->m_nSynths, 1);
  EXPECT_STREQ(synth(0).name(), "Sorvello 0");
  EXPECT_EQ(synth(0).m_nInDevice, 1);
  EXPECT_EQ(synth(0).m_nDaughterOutDevice, 1);
}

TEST_F(Discovery, ALaterMatchWinsAndAFailingDaughterboardIsSilent) {
  const int id = midi().AddSynth();
  midi().AddOutput("DMQ Pro Main Synth Out 1", id, kVirtualPortMain, 0);
  midi().AddOutput("DMQ Pro Daughter Synth Out 1", id, kVirtualPortDaughter, 0);
  // Same name as the output before it, but opening it fails. The search settles on this later one,
  // and there is no return to the earlier one that would have opened.
  midi().AddOutput("DMQ Pro Daughter Synth Out 1", id, kVirtualPortDaughter, kMmAllocated);
  // Belongs to no emulated synth. The input added after it has the same name and is the one the
  // scan must end up with.
  midi().AddInput("DMQ Pro Main Synth In 1", -1, 0);
  midi().AddInput("DMQ Pro Main Synth In 1", id, 0);
  Scan();

  ASSERT_EQ(app->m_nSynths, 1);
  EXPECT_EQ(synth(0).m_nInDevice, 1);
  // The device number of the last match is kept although its handle is 0. The synth itself is
  // registered all the same.
  EXPECT_EQ(synth(0).m_nDaughterOutDevice, 2);
  EXPECT_EQ(synth(0).m_hDaughterOut, 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Discovery, IgnoredDriversAndTheDiagnosticsFile) {
  AddSynth("1", /*daughter=*/false);
  AddSynth("2", /*daughter=*/false);
  midi().AddOutput("Some Other Synth", -1, kVirtualPortNone, 0);
  // A driver is ignored when its output name has the value 1 in this section. Here that leaves
  // only the second synth to be registered.
  WriteIni("[Preferences]\nDiagnostics=1\n[Ignore Drivers]\nDMQ Pro Main Synth Out 1=1\n");
  dir.Write("SORDIAGS.TXT", "[Synths Found]\nSorvello 7=TRUE\n");
  Scan();

  ASSERT_EQ(app->m_nSynths, 1);
  EXPECT_STREQ(synth(0).name(), "Sorvello 2");
  // The file of an earlier scan is gone; this scan's findings are in it.
  EXPECT_EQ(Ini("Synths Found", "Sorvello 7", "SORDIAGS.TXT"), "<absent>");
  // The diagnostics file lists a registered synth under its own name, and a passed-over driver
  // under the name of its output.
  EXPECT_EQ(Ini("Synths Found", "Sorvello 2", "SORDIAGS.TXT"), "TRUE");
  EXPECT_EQ(Ini("Synths Found", "Sorvello 1", "SORDIAGS.TXT"), "<absent>");
  EXPECT_EQ(Ini("Ignore Drivers", "DMQ Pro Main Synth Out 1", "SORDIAGS.TXT"), "TRUE");
  // This one is not in the ignore list. It is written here because its name matches no known synth
  // port.
  EXPECT_EQ(Ini("Ignore Drivers", "Some Other Synth", "SORDIAGS.TXT"), "TRUE");
  EXPECT_EQ(Ini("Ignore Drivers", "DMQ Pro Main Synth Out 2", "SORDIAGS.TXT"), "<absent>");
}

TEST_F(Discovery, WithoutDiagnosticsNoFileIsWrittenOrDeleted) {
  AddSynth("1");
  midi().AddOutput("Some Other Synth", -1, kVirtualPortNone, 0);
  dir.Write("SORDIAGS.TXT", "[Synths Found]\nSorvello 7=TRUE\n");
  Scan();
  // The old file must stay byte for byte the same: without the preference the scan neither deletes
  // it nor adds its findings.
  EXPECT_EQ(dir.Read("SORDIAGS.TXT"), "[Synths Found]\nSorvello 7=TRUE\n");
}

TEST_F(Discovery, OutdatedDriversShowTheirMessageAndAreNotRegistered) {
  // The second name is in lower case, so the match for outdated drivers does not depend on case
  // either.
  const char* names[] = {"DMQ Pro Series Synth 1", "sorvello wavetable synth 1"};
  for (const char* name : names) {
    const int id = midi().AddSynth();
    midi().AddOutput(name, id, kVirtualPortMain, 0);
    // A usable input is present, so the missing registration can only come from the output's name.
    midi().AddInput("DMQ Pro Main Synth In 1", id, 0);
  }
  // The ignore list is not consulted for them.
  WriteIni(std::string("[Ignore Drivers]\n") + names[0] + "=1\n");
  Scan();

  EXPECT_EQ(app->m_nSynths, 0);
  ASSERT_EQ(shown.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    // Each message names the driver it is about, in the order of the devices.
    EXPECT_EQ(shown[k].text, FormatText(LoadString(kTextDriverOutdated), names[k]));
    EXPECT_EQ(shown[k].help_id, kTextDriverOutdated);
    EXPECT_EQ(shown[k].style, kMbOk);
  }
  // Their outputs were closed again: they can be opened.
  MidiHandle h = 0;
  EXPECT_EQ(midi().OpenOut(&h, 0, {}), kMmNoError);
  midi().CloseOut(h);
}

TEST_F(Discovery, AnOutputOfAnotherNameIsClosedAgainWithoutAMessage) {
  const int id = midi().AddSynth();
  midi().AddOutput("Some Other Synth Out 1", id, kVirtualPortMain, 0);
  midi().AddInput("DMQ Pro Main Synth In 1", id, 0);
  // Built directly, without a scan, so that the constructor's own check of the name is what gets
  // tested.
  CSynth s(*app, 0, 0);
  EXPECT_EQ(s.m_hMidiOut, 0);
  EXPECT_EQ(s.m_hMidiIn, 0);
  EXPECT_TRUE(shown.empty());
  MidiHandle h = 0;
  // The synth object is still alive here, so it was the constructor that closed the output and not
  // the destructor.
  EXPECT_EQ(midi().OpenOut(&h, 0, {}), kMmNoError);
  midi().CloseOut(h);
}

TEST_F(Discovery, AMissingOrFailingInputIsNotRegistered) {
  const int a = midi().AddSynth();
  midi().AddOutput("DMQ Pro Main Synth Out 1", a, kVirtualPortMain, 0);
  midi().AddInput("DMQ Pro Main Synth In 3", a, 0);  // another port's input
  const int b = midi().AddSynth();
  midi().AddOutput("DMQ Pro Main Synth Out 2", b, kVirtualPortMain, 0);
  // The name fits this time, but the device reports that it is already in use. Both cases must end
  // with the same message.
  midi().AddInput("DMQ Pro Main Synth In 2", b, kMmAllocated);
  Scan();

  EXPECT_EQ(app->m_nSynths, 0);
  ASSERT_EQ(shown.size(), 2u);
  for (const ShownMessage& m : shown) {
    EXPECT_EQ(m.text, "MIDI In Open failed.");
    EXPECT_EQ(m.help_id, kTextMidiInOpenFailed);
  }
  // The outputs did not stay open with the discarded synths.
  for (uint16_t device : {0, 1}) {
    // Opening succeeds only if the output was released when its synth was discarded, since each
    // had been opened before its input was tried.
    MidiHandle h = 0;
    EXPECT_EQ(midi().OpenOut(&h, device, {}), kMmNoError);
    midi().CloseOut(h);
  }
}

TEST_F(Discovery, OutputOpenErrorsShowTheirOwnText) {
  struct Case {
    uint16_t error;
    unsigned text;
  } cases[] = {{kMmBadDeviceId, 678}, {kMmNotEnabled, 674}, {kMmAllocated, 679},
               {kMmNoMemory, 677},    {kMmError, 682},      {kMmNoDriver, 682}};
  const std::string name = "DMQ Pro Main Synth Out 1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Each case starts with an empty device set, so its output is device 0 again. This works
    // because no scan has run here to freeze the set.
    midi().ClearDevices();
    const int id = midi().AddSynth();
    midi().AddOutput(name, id, kVirtualPortMain, c.error);
    midi().AddInput("DMQ Pro Main Synth In 1", id, 0);
    shown.clear();
    CSynth s(*app, 0, 0);
    EXPECT_EQ(s.m_hMidiOut, 0);
    EXPECT_EQ(s.m_hMidiIn, 0);  // the input is not tried after a failed output
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, FormatText(LoadString(c.text), name));
    // Checks the finished text as well, so that a name left out by the formatting would not pass
    // unnoticed.
    EXPECT_NE(shown[0].text.find("'" + name + "'"), std::string::npos);
    EXPECT_EQ(shown[0].help_id, c.text);
    EXPECT_EQ(shown[0].style, kMbOk);
  }
}

TEST_F(Discovery, AFifthSynthIsClosedAgainAndListedNowhere) {
  for (const char* port : {"1", "2", "3", "4", "5"}) AddSynth(port, /*daughter=*/false);
  WriteIni("[Preferences]\nDiagnostics=1\n");
  Scan();

  // The limit is four, so the synth at index 3 is the last one registered.
  ASSERT_EQ(app->m_nSynths, kMaxSynths);
  EXPECT_STREQ(synth(3).name(), "Sorvello 4");
  const std::string diags = dir.Read("SORDIAGS.TXT");
  EXPECT_NE(diags.find("Sorvello 4"), std::string::npos);
  EXPECT_EQ(diags.find("Sorvello 5"), std::string::npos);
  // The fifth output does not count as an ignored driver either, so its name must be missing from
  // the whole file.
  EXPECT_EQ(diags.find("Out 5"), std::string::npos);
  // Its ports were closed: output device 4 and input device 4 open again.
  MidiHandle out = 0;
  MidiHandle in = 0;
  EXPECT_EQ(midi().OpenOut(&out, 4, {}), kMmNoError);
  // Input 4 belongs to the fifth synth too. It opens only if the synth's input was closed along
  // with its output.
  EXPECT_EQ(midi().OpenIn(&in, 4, {}), kMmNoError);
  midi().CloseOut(out);
  midi().CloseIn(in);
}

TEST_F(Discovery, TheScanFreezesTheDeviceSet) {
  AddSynth("1");
  Scan();
  EXPECT_TRUE(midi().frozen());
  // Tests therefore have to add all their devices before they call Scan; afterwards AddSynth
  // answers -1.
  EXPECT_EQ(midi().AddSynth(), -1);
}

using FirstUse = SynthFixture;

TEST_F(FirstUse, RebootCleanUpRemovesTheLastBankOfEverySynth) {
  AddSynth("1");
  AddSynth("2");
  WriteIni(
      "[Flags]\nReboot=1\n[Sorvello 1]\nLast Bank Loaded=C:\\SND\\a.sbf\nReverb Preset=3\n"
      "[Sorvello 2]\nLast Bank Loaded=C:\\SND\\b.sbf\n[Sorvello 3]\nLast Bank Loaded=c.sbf\n");
  TaskGuard guard(app->lock());
  // The result is not 0 when the call found the reboot flag set and did the clean-up. The scan
  // runs first, as the clean-up goes through the registered synths.
  EXPECT_NE(InitializeLibrary(*app), 0);
  EXPECT_EQ(app->m_nSynths, 2);
  EXPECT_EQ(Ini("Sorvello 1", "Last Bank Loaded"), "<absent>");
  EXPECT_EQ(Ini("Sorvello 2", "Last Bank Loaded"), "<absent>");
  EXPECT_EQ(Ini("Sorvello 3", "Last Bank Loaded"), "c.sbf");  // not a registered synth
  // Only the key of the last bank is removed. The other settings in the section survive a reboot.
  EXPECT_EQ(Ini("Sorvello 1", "Reverb Preset"), "3");
  EXPECT_EQ(Ini("Flags", "Reboot"), "0");
  // Once cleared, the next call has nothing to do.
  EXPECT_EQ(InitializeLibrary(*app), 0);
}

TEST_F(FirstUse, WithoutARebootNothingIsWritten) {
  AddSynth("1");
  TaskGuard guard(app->lock());
  // The flag set to 0 and the flag missing altogether must be treated alike.
  for (const std::string ini : {"[Flags]\nReboot=0\n[Sorvello 1]\nLast Bank Loaded=a.sbf\n",
                                "[Sorvello 1]\nLast Bank Loaded=a.sbf\n"}) {
    SCOPED_TRACE(ini);
    WriteIni(ini);
    EXPECT_EQ(InitializeLibrary(*app), 0);
    EXPECT_EQ(app->m_nSynths, 1);
    // The complete text is compared, so even rewriting the same keys in another layout, or adding
    // a flag, would be noticed.
    EXPECT_EQ(dir.Read("sorcom.ini"), ini);
  }
}

TEST_F(FirstUse, ACallerGettingInDuringAScanPromptDoesNotScanAgain) {
  AddSynth("1");
  const int two = midi().AddSynth();
  // The missing input makes the scan show a message after the first synth has been registered.
  // That prompt is the moment at which the nested caller gets in.
  midi().AddOutput("DMQ Pro Main Synth Out 2", two, kVirtualPortMain, 0);  // no input
  // Starts at a value the expected answer differs from, so the test fails if the prompt never
  // appears and the nested call is not made.
  int16_t nested = -1;
  bool entered = false;
  while_shown = [&] {
    // Acts on the first prompt only. If the nested call scanned again, it would show a message of
    // its own and come back here without end.
    if (entered) return;
    entered = true;
    TaskGuard guard(app->lock());
    // Marks the synth registered so far, as a caller using it would hold it.
    ASSERT_NE(app->Synth(0), nullptr);
    // A new synth starts with 0 changes, so the 77 survives only if this very object stays
    // registered.
    app->Synth(0)->m_nSynthChanges = 77;
    nested = InitializeLibrary(*app);
  };
  TaskGuard guard(app->lock());
  InitializeLibrary(*app);

  EXPECT_EQ(nested, 0);
  ASSERT_EQ(app->m_nSynths, 1);
  EXPECT_EQ(synth(0).m_nSynthChanges, 77);  // the synth in use was not replaced
  // A second scan would have met the same missing input and shown the message twice.
  ASSERT_EQ(shown.size(), 1u);              // only the scan's own "MIDI In Open failed."
  EXPECT_EQ(shown[0].help_id, kTextMidiInOpenFailed);
}

TEST_F(FirstUse, TheScanRunsOnce) {
  AddSynth("1");
  TaskGuard guard(app->lock());
  InitializeLibrary(*app);
  ASSERT_EQ(app->m_nSynths, 1);
  // The address is compared below, because a repeated scan would also end with one synth, but with
  // a new object in its place.
  CSynth* first = app->Synth(0);
  InitializeLibrary(*app);
  EXPECT_EQ(app->m_nSynths, 1);
  EXPECT_EQ(app->Synth(0), first);
}

using Halt = SynthFixture;

TEST_F(Halt, WithOneClientNothingIsClosed) {
  AddSynth("1");
  Scan();
  TaskGuard guard(app->lock());
  // 1 means that nothing was done: with a single client all handles stay open and the halt flag
  // stays clear.
  EXPECT_EQ(HaltAllProcesses(*app), 1);
  EXPECT_EQ(app->m_bHalt, 0);
  EXPECT_NE(synth(0).m_hMidiOut, 0);
  EXPECT_NE(synth(0).m_hMidiIn, 0);
  EXPECT_NE(synth(0).m_hDaughterOut, 0);
}

TEST_F(Halt, WithTwoClientsEverySynthAndTheAuditionInputAreClosed) {
  AddSynth("1");
  AddSynth("2");
  // Added before the scan, since the device set cannot be changed afterwards.
  const int audition = midi().AddInput("Keyboard In", -1, 0);
  Scan();
  TaskGuard guard(app->lock());
  // Opened straight into the app's handle, so that the halt has an audition input to close.
  ASSERT_EQ(midi().OpenIn(&app->m_hAuditionIn, static_cast<uint16_t>(audition), {}), kMmNoError);
  // The platform counts its clients, and this second one is what makes the halt close the ports.
  platform.AttachClient();

  EXPECT_EQ(HaltAllProcesses(*app), 0);
  EXPECT_EQ(app->m_bHalt, 1);
  EXPECT_EQ(app->m_hAuditionIn, 0);
  // Only the ports are closed. The synth objects remain, with their device numbers, so that they
  // can be opened again.
  EXPECT_EQ(app->m_nSynths, 2);  // they stay registered
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(synth(i).m_hMidiOut, 0);
    EXPECT_EQ(synth(i).m_hMidiIn, 0);
    EXPECT_EQ(synth(i).m_hDaughterOut, 0);
    // What the ports were is kept for the reopen.
    EXPECT_EQ(synth(i).m_nDaughterOutDevice, 2 * i + 1);
    // AddSynth adds a main and a daughterboard output for each synth, which gives daughterboard
    // devices 1 and 3, but only one input each, devices 0 and 1.
    EXPECT_EQ(synth(i).m_nInDevice, i);
  }
  // Every device is free again.
  MidiHandle h = 0;
  for (uint16_t device = 0; device < midi().NumOutDevices(); ++device) {
    // An output still held by a synth would refuse to open, so this checks the devices themselves
    // and not just the handles in the members.
    EXPECT_EQ(midi().OpenOut(&h, device, {}), kMmNoError);
    midi().CloseOut(h);
  }
  EXPECT_EQ(midi().OpenIn(&h, static_cast<uint16_t>(audition), {}), kMmNoError);
  midi().CloseIn(h);
  // Takes back the extra client, so that the count matches the one the fixture started with.
  platform.DetachClient();
}

}  // namespace
}  // namespace sorcom
