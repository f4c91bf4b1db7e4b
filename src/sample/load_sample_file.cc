// Loading a WAV file as a program or as a drum sound.
#include "sample/load_sample_file.h"

#include <string>
#include <string_view>
#include <vector>

#include "bank/bank.h"
#include "base/result_codes.h"
#include "frame/app.h"
#include "platform/files/paths.h"
#include "sample/default_records.h"
#include "sample/sample_download.h"
#include "sample/sample_header.h"
#include "sample/send_wave.h"
#include "synth/commands.h"
#include "synth/synth.h"
#include "synth/synth_bank_items.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

constexpr int kFirstDrumProgram = 128;

void SetLow(uint32_t* out, int number) {
  if (out != nullptr) *out = static_cast<uint16_t>(number);
}
void SetHigh(uint32_t* out, int number) {
  if (out != nullptr) *out = (*out & 0xFFFFu) | (uint32_t{static_cast<uint16_t>(number)} << 16);
}

// Sends a record and, once the synth has accepted it, stores it in the synth bank.
bool SendAndStore(CSynth& synth, SlotTable& table, int number, const std::vector<uint8_t>& record) {
  if (PutItem(synth, record.data(), static_cast<uint32_t>(record.size())) == 0) return false;
  table.Store(number, record);
  return true;
}

// Both programs go in through the synth bank's program insert (free-memory check, busy
// flag, the change counted), so a program without room is never reported as made.
bool InsertProgram(CSynth& synth, int number, const std::vector<uint8_t>& record) {
  return InsertItemInSynthBank(synth, kItemKindProgram, record.data(), number) == 0;
}

// Downloads a drum sound into `number`: data, sample record, and (while all went well)
// its header. Answers the new result.
int16_t LoadDrumNumber(CSynth& synth, const std::string& name, CWaveFile& wave, int number,
                       int note, int16_t result) {
  const uint8_t record_kind = wave.GetChannels() > 1 ? kChannelFirst : kChannelWhole;
  SampleUnit unit(synth);
  if (!DownloadSampleData(wave, number, 1, 0, 100, synth)) {
    result = kResultDownloadFailed;
  } else {
    ForgetAlias(synth, number);  // the kit's number plays the new sample, not a target
    ReplaceSampleRecord(synth.m_bank, name, number, record_kind, synth.app().platform().Files());
  }
  if (result == kResultOk &&
      !BuildSampleHeader(name, wave, number, false, note, true, kChannelWhole, synth)) {
    result = kResultSampleHeaderSend;
  }
  return result;
}

int16_t LoadDrum(CSynth& synth, const std::string& name, CWaveFile& wave, int program,
                 uint32_t* sample_numbers) {
  const int note = program - kFirstDrumProgram;
  const int number = DrumSampleNumber(note);
  SetLow(sample_numbers, number);
  if (number < 0) return kResultDownloadFailed;  // no drum sample for that note: nothing is sent
  int16_t result = LoadDrumNumber(synth, name, wave, number, note, kResultOk);
  const int second = DrumSecondSampleNumber(note);
  if (second >= 0) result = LoadDrumNumber(synth, name, wave, second, note, result);
  return result;
}

struct Pass {
  int sample = -1;
  int keymap = -1;
};

int16_t LoadChannel(CSynth& synth, const std::string& name, CWaveFile& wave, int kind,
                    int16_t root_key, bool use_loop, Pass& pass) {
  pass.sample = FindUnusedSampleHeaderNumber(synth);
  if (pass.sample < 0) return kResultNoFreeNumber;
  int16_t result = kResultOk;
  {
    SampleUnit unit(synth);
    if (!DownloadSampleData(wave, pass.sample, kind == kChannelSecond ? 2 : 1, 0, 100, synth)) {
      result = kResultDownloadFailed;
    } else {
      ForgetAlias(synth, pass.sample);
      ReplaceSampleRecord(synth.m_bank, name, pass.sample, static_cast<uint8_t>(kind),
                          synth.app().platform().Files());
    }
    if (result == kResultOk &&
        !BuildSampleHeader(name, wave, pass.sample, use_loop, root_key, false, kind, synth)) {
      result = kResultSampleHeaderSend;
    }
  }
  if (result != kResultOk) return result;
  pass.keymap = FindUnusedKeymapNumber(synth);
  if (pass.keymap < 0) return kResultNoFreeKeymap;
  const auto keymap =
      MakeDefaultKeymapRecord(static_cast<uint16_t>(pass.keymap),
                              static_cast<uint16_t>(pass.sample), LastPathComponent(name));
  return SendAndStore(synth, synth.m_bank.keymaps(), pass.keymap, keymap) ? kResultOk
                                                                          : kResultKeymapSend;
}

}  // namespace

int16_t LoadSampleFile(CSynth& synth, const char* file_name, int16_t root_key, int16_t use_loop,
                       int16_t program, uint32_t* sample_numbers, uint32_t* keymap_numbers) {
  if (program < 0) return kResultProgramSend;
  int16_t result = kResultOk;
  const std::string name(file_name != nullptr ? file_name : "");
  CWaveFile wave(name, synth.app().platform().Files());
  const bool stereo = wave.GetChannels() > 1;
  Pass passes[2];
  {
    // The samples and keymaps go out under the busy flag; the two-channel program's
    // insert takes the flag itself, so the flag is given back before the program.
    BusyScope busy(synth.app(), BusyScope::kWaitFirst);
    if (sample_numbers != nullptr) *sample_numbers = 0;
    if (file_name == nullptr) {
      result = kResultDownloadFailed;
    } else if (program >= kFirstDrumProgram) {
      result = LoadDrum(synth, name, wave, program, sample_numbers);
    } else if (!HasUsableWaveFormat(wave)) {
      result = kResultDownloadFailed;  // before any free number is asked for
    } else {
      const int count = stereo ? 2 : 1;
      for (int i = 0; i < count && result == kResultOk; ++i) {
        const int kind = stereo ? (i == 0 ? kChannelFirst : kChannelSecond) : kChannelWhole;
        result = LoadChannel(synth, name, wave, kind, root_key, use_loop != 0, passes[i]);
        if (passes[i].sample >= 0) (i == 0 ? SetLow : SetHigh)(sample_numbers, passes[i].sample);
        if (passes[i].keymap >= 0) (i == 0 ? SetLow : SetHigh)(keymap_numbers, passes[i].keymap);
      }
    }
  }
  if (result == kResultOk && program < kFirstDrumProgram) {
    const std::string title = LastPathComponent(name);
    const auto p = static_cast<uint16_t>(program);
    const auto first = static_cast<uint16_t>(passes[0].keymap);
    const bool made =
        InsertProgram(synth, program,
                      stereo ? MakeDefaultStereoProgramRecord(
                                   p, first, static_cast<uint16_t>(passes[1].keymap), title)
                             : MakeDefaultProgramRecord(p, first, title));
    if (!made) result = kResultProgramSend;
  }
  NoteSynthItemChange(synth);
  return result;
}

}  // namespace sorcom
