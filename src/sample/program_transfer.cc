// The program transfer from a scratch bank to a synth.
#include "sample/program_transfer.h"

#include <string>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "frame/app.h"
#include "frame/notify.h"
#include "base/result_codes.h"
#include "platform/files/paths.h"
#include "resources/strings.h"
#include "sample/sample_download.h"
#include "sample/sample_header.h"
#include "sample/sample_locate.h"
#include "sample/send_wave.h"
#include "wave/wave_file.h"
#include "synth/commands.h"
#include "synth/synth.h"
#include "synth/synth_bank_items.h"

namespace sorcom {
namespace {

constexpr int kKeymapSlots = 512;

using Bytes = std::vector<uint8_t>;


// Calls `visit(entry, header number)` for every entry of `keymap` wholly inside it.
template <typename Visit>
void ForEachEntry(const ItemRecordView& keymap, Visit visit) {
  for (size_t k = 0; keymap.entry_inside(k); ++k) visit(k, *keymap.entry_sample(k));
}

// The scratch keymap numbers the program's layers play (layers wholly inside the record,
// keymaps below 512 that the scratch bank has); -1 for a layer to skip.
std::vector<int> LayerKeymaps(const uint8_t* program, size_t size, const CBank& scratch) {
  const ItemRecordView view{program, size};
  std::vector<int> out;
  const size_t layers = view.layer_count().value_or(0);
  for (size_t i = 0; i < layers; ++i) {
    auto k = view.layer_keymap(i);
    out.push_back(k && *k < kKeymapSlots && scratch.keymaps().IsOccupied(*k) ? *k : -1);
  }
  return out;
}

struct Walk {
  CSynth& synth;
  CSorcomApp& app;
  const CBank& scratch;  // the snapshot
  Bytes& program;
  bool download_failed = false;
  bool send_failed = false;
  bool stored = false;
  bool halted = false;

  // Sends a record and stores it in the synth bank table once the synth accepted it.
  void SendAndStore(SlotTable& table, int number, Bytes record) {
    if (PutItem(synth, record.data(), static_cast<uint32_t>(record.size())) == 0) {
      send_failed = true;
      return;
    }
    if (table.Store(number, std::move(record))) stored = true;
  }

  // The WAV file behind header X of the scratch bank, and its channel kind; false when
  // its data are not to be sent (none named, already in the synth under `number`, or not
  // found).
  bool LocateData(int x, bool x_is_alias, const Bytes& header, int number, std::string& path,
                  uint8_t& channel, SearchDirectories& list) {
    if (scratch.m_nFormatVersion <= 0x0100) {
      auto wave = WaveNameFromSampleHeader(header.data(), header.size());
      if (!wave) return false;
      std::string dir = DirectoryPart(scratch.m_strFilePath);
      if (scratch.m_strFilePath.empty()) dir = JoinPath(app.platform().GetModuleDirectory(), "");
      channel = wave->channel;
      return LocateSampleFile(app, path, list, dir + wave->file_name);
    }
    if (x_is_alias || !scratch.IsSampleExternal(x)) return false;
    const int index = scratch.FindSampleRecord(x);
    SampleRecordView record{scratch.sample_records().BlockAt(static_cast<size_t>(index)),
                            scratch.sample_records().SizeAt(static_cast<size_t>(index))};
    auto file = record.file_name();
    if (!file) return false;
    channel = record.channel().value_or(0);
    const int there = synth.m_bank.FindSampleRecordByFile(*file, channel);
    if (there >= 0) {
      SampleRecordView in_synth{synth.m_bank.sample_records().BlockAt(static_cast<size_t>(there)),
                                synth.m_bank.sample_records().SizeAt(static_cast<size_t>(there))};
      if (in_synth.number() == number) return false;  // the data are already in the synth
    }
    return LocateSampleFile(app, path, list, *file);
  }

  // Brings header X of the scratch bank into the synth; the number it has there through
  // `number`. False when the whole walk must end (no free number, or a halt).
  bool Header(int x, bool x_is_alias, int& number, int16_t& result, SearchDirectories& list) {
    number = x;
    int same = -1;
    if (synth.m_bank.FindSameSampleHeader(scratch, x, &same)) {
      number = same;
      return true;
    }
    Bytes header = scratch.sample_headers().CopyOf(x);
    if (synth.m_bank.sample_headers().IsOccupied(x)) {
      number = FindUnusedSampleHeaderNumber(synth);
      if (number < 0) {
        result = kResultNoFreeNumber;
        return false;
      }
      ItemRecordWriter{header.data(), header.size()}.set_number(static_cast<uint16_t>(number));
    }
    std::string path;
    uint8_t channel = 0;
    if (LocateData(x, x_is_alias, header, number, path, channel, list)) {
      if (app.m_bHalt != 0) {
        halted = true;
        return false;
      }
      CWaveFile wave(path);
      if (DownloadSampleData(wave, number, channel == 2 ? 2 : 1, 0, 100, synth)) {
        ReplaceSampleRecord(synth.m_bank, path, number, channel);
        stored = true;
      } else {
        download_failed = true;
      }
      UpdateSampleHeaderFromWave(wave, header.data(), header.size(), channel);
      NotifyUpdateRam(app);
      app.YieldingWait(static_cast<uint32_t>(static_cast<int32_t>(app.values.patch_delay)));
    }
    SendAndStore(synth.m_bank.sample_headers(), number, std::move(header));
    return true;
  }

  // One layer: its keymap's headers (with aliases), then the keymap itself. False when
  // the whole walk must end.
  bool Layer(size_t layer, int k, int16_t& result) {
    const Bytes original = scratch.keymaps().CopyOf(k);
    Bytes keymap = original;
    ItemRecordWriter keymap_writer{keymap.data(), keymap.size()};
    SearchDirectories list;
    const int limit = synth.m_bank.SampleHeaderLimit();
    bool go_on = true;
    ForEachEntry(ItemRecordView{original.data(), original.size()}, [&](size_t entry, int h) {
      if (!go_on || h >= limit || !scratch.sample_headers().IsOccupied(h)) return;
      uint16_t t = 0;
      const bool is_alias = scratch.FindAlias(h, &t);
      int new_t = t;
      if (is_alias && scratch.sample_headers().IsOccupied(t) && !Header(t, false, new_t, result, list)) {
        go_on = false;
        return;
      }
      int new_h = h;
      if (!Header(h, is_alias, new_h, result, list)) {
        go_on = false;
        return;
      }
      keymap_writer.set_entry_sample(entry, static_cast<uint16_t>(new_h));
      if (!is_alias) return;
      uint16_t current = 0;
      if (synth.m_bank.FindAlias(new_h, &current) && current == new_t) return;
      const AliasRecord pair = MakeAliasRecord(static_cast<uint16_t>(new_h), static_cast<uint16_t>(new_t));
      if (PutAlias(synth, pair.data(), pair.size()) == 0) {
        send_failed = true;
      } else if (synth.m_bank.SetAlias(static_cast<uint16_t>(new_h), static_cast<uint16_t>(new_t))) {
        stored = true;
      }
    });
    if (!go_on) return false;
    if (IsSameInSynth(synth, keymap.data(), static_cast<uint32_t>(keymap.size()), static_cast<uint16_t>(k))) {
      return true;
    }
    int new_k = k;
    if (synth.m_bank.keymaps().IsOccupied(k)) {
      new_k = FindUnusedKeymapNumber(synth);
      if (new_k < 0) {
        result = kResultNoFreeNumber;
        return false;
      }
      keymap_writer.set_number(static_cast<uint16_t>(new_k));
      ItemRecordWriter{program.data(), program.size()}.set_layer_keymap(layer, static_cast<uint16_t>(new_k));
    }
    SendAndStore(synth.m_bank.keymaps(), new_k, std::move(keymap));
    return true;
  }

  int16_t Run() {
    int16_t result = kResultOk;
    const std::vector<int> keymaps = LayerKeymaps(program.data(), program.size(), scratch);
    for (size_t layer = 0; layer < keymaps.size(); ++layer) {
      if (keymaps[layer] < 0) continue;
      if (!Layer(layer, keymaps[layer], result)) return halted ? int16_t{kResultOk} : result;
    }
    if (download_failed) return kResultSampleDownloads;
    return send_failed ? kResultNotAccepted : kResultOk;
  }
};

}  // namespace

uint32_t CountMissingSampleHeaders(CSynth& synth, const uint8_t* program, size_t size,
                                   const CBank& scratch) {
  uint32_t need = 0;
  const int limit = synth.m_bank.SampleHeaderLimit();
  for (int k : LayerKeymaps(program, size, scratch)) {
    if (k < 0) continue;
    const Bytes keymap = scratch.keymaps().CopyOf(k);
    ForEachEntry(ItemRecordView{keymap.data(), keymap.size()}, [&](size_t, int h) {
      if (h >= limit || !scratch.sample_headers().IsOccupied(h)) return;
      const Bytes header = scratch.sample_headers().CopyOf(h);
      if (!IsSameInSynth(synth, header.data(), static_cast<uint32_t>(header.size()), static_cast<uint16_t>(h))) {
        need += static_cast<uint32_t>(header.size());
      }
    });
  }
  return need;
}

uint32_t CountMissingKeymaps(CSynth& synth, const uint8_t* program, size_t size,
                             const CBank& scratch) {
  uint32_t need = 0;
  for (int k : LayerKeymaps(program, size, scratch)) {
    if (k < 0) continue;
    const Bytes keymap = scratch.keymaps().CopyOf(k);
    if (!IsSameInSynth(synth, keymap.data(), static_cast<uint32_t>(keymap.size()), static_cast<uint16_t>(k))) {
      need += static_cast<uint32_t>(keymap.size());
    }
  }
  return need;
}

int16_t TransferProgramToSynth(CSynth& synth, const CBank& scratch, int16_t program,
                               const uint8_t* record, size_t length) {
  CSorcomApp& app = synth.app();
  BusyScope busy(app, BusyScope::kNoWait);
  if (record == nullptr) return kResultNullBuffer;
  const ItemRecordView given{record, length};
  if (!given.is_complete()) return kResultNotAccepted;
  if (program < 0 || program >= kKeymapSlots) return kResultProgramSend;
  Bytes working(record, record + *given.block_size());

  NotifyStatus(app, kTextCheckingRam, nullptr);
  CBank snapshot(scratch.values());
  snapshot.CloneFrom(scratch);
  const uint32_t need = CountMissingSampleHeaders(synth, working.data(), working.size(), snapshot) +
                        CountMissingKeymaps(synth, working.data(), working.size(), snapshot) +
                        static_cast<uint32_t>(working.size());
  if (!(need < ReportFreeMemory(synth).first)) return kResultNoPatchMemory;

  NotifyStatus(app, kTextSendingHeadersAndKeymaps, nullptr);
  Walk walk{synth, app, snapshot, working};
  int16_t result = walk.Run();
  const bool send_program = !walk.halted && (result == kResultOk || result == kResultSampleDownloads);
  if (send_program) {
    ItemRecordWriter{working.data(), working.size()}.set_number(static_cast<uint16_t>(program));
    NotifyStatus(app, kTextSendingPatchData, nullptr);
    if (PutItem(synth, working.data(), static_cast<uint32_t>(working.size())) == 0) {
      result = kResultNotAccepted;
    } else if (synth.m_bank.programs().Store(program, std::move(working))) {
      walk.stored = true;
    }
  }
  if (walk.stored) {
    NoteSynthItemChange(synth);
  }
  return result;
}

}  // namespace sorcom
