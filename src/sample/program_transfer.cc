// The program transfer from a scratch bank to a synth.
#include "sample/program_transfer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "base/result_codes.h"
#include "frame/app.h"
#include "frame/notify.h"
#include "platform/files/paths.h"
#include "resources/strings.h"
#include "sample/sample_download.h"
#include "sample/sample_header.h"
#include "sample/sample_locate.h"
#include "sample/send_wave.h"
#include "synth/commands.h"
#include "synth/synth.h"
#include "synth/synth_bank_items.h"
#include "wave/wave_file.h"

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

// Where the walk puts scratch header `x` in the synth: the synth bank's same header
// (nothing sent), `x` itself, or, when the synth bank holds another header under `x`, a
// number the synth has yet to give (kMoves). `sent` says whether the header goes out.
constexpr int kMoves = -1;
int PlannedHeaderNumber(const CSynth& synth, const CBank& scratch, int x, bool* sent) {
  int same = -1;
  if (synth.m_bank.FindSameSampleHeader(scratch, x, &same)) {
    *sent = false;
    return same;
  }
  *sent = true;
  return synth.m_bank.sample_headers().IsOccupied(x) ? kMoves : x;
}

// Calls `visit(entry, header, alias target or -1)` for every entry of the scratch keymap
// that the walk brings over: below the sample-header limit and held by the scratch bank.
template <typename Visit>
void ForEachTransferredEntry(const CBank& scratch, const ItemRecordView& keymap, int limit,
                             Visit visit) {
  ForEachEntry(keymap, [&](size_t entry, int h) {
    if (h >= limit || !scratch.sample_headers().IsOccupied(h)) return;
    uint16_t t = 0;
    visit(entry, h, scratch.FindAlias(h, &t) ? int{t} : -1);
  });
}

// Whether the synth bank's keymap `slot` is the record, apart from byte 1 and the item
// number (as the synth compares).
bool SameKeymapBytes(const SlotTable& keymaps, int slot, const Bytes& record) {
  const ItemRecordView ours = keymaps.ViewOf(slot);
  if (ours.data == nullptr || ours.size != record.size() || record.size() < kItemHeaderSize) {
    return false;
  }
  return ours.data[0] == record[0] && std::equal(record.begin() + 4, record.end(), ours.data + 4);
}

// The keymap number under which the synth already plays what the keymap copy plays:
// `k` itself when the synth holds the copy there, else another keymap of the synth bank
// the synth confirms holding identically; -1 when the copy has to be sent. Reusing an
// identical keymap keeps repeated transfers of one program from taking a new number each
// time.
int KeymapInSynth(CSynth& synth, const Bytes& copy, int k) {
  const auto size = static_cast<uint32_t>(copy.size());
  if (IsSameInSynth(synth, copy.data(), size, static_cast<uint16_t>(k))) return k;
  for (int j = 0; j < kKeymapSlots; ++j) {
    if (j == k || !SameKeymapBytes(synth.m_bank.keymaps(), j, copy)) continue;
    if (IsSameInSynth(synth, copy.data(), size, static_cast<uint16_t>(j))) return j;
  }
  return -1;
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
  // `number`, and through `reused` whether the synth bank's same header was taken. False
  // when the whole walk must end (no free number, or a halt before or during a download).
  bool Header(int x, bool x_is_alias, int& number, bool& reused, int16_t& result,
              SearchDirectories& list) {
    bool sent = true;
    number = PlannedHeaderNumber(synth, scratch, x, &sent);
    reused = !sent;
    if (reused) return true;
    Bytes header = scratch.sample_headers().CopyOf(x);
    if (number == kMoves) {
      number = FindUnusedSampleHeaderNumber(synth);
      if (number < 0) {
        result = kResultNoFreeNumber;
        return false;
      }
      ItemRecordWriter{header.data(), header.size()}.set_number(static_cast<uint16_t>(number));
    }
    std::string path;
    uint8_t channel = 0;
    // The sample's data and its header go in as one unit: no other program's download
    // between them.
    std::optional<SampleUnit> unit;
    if (LocateData(x, x_is_alias, header, number, path, channel, list)) {
      unit.emplace(synth);
      if (app.m_bHalt != 0) {
        halted = true;
        return false;
      }
      CWaveFile wave(path, app.platform().Files());
      if (DownloadSampleData(wave, number, channel == 2 ? 2 : 1, 0, 100, synth)) {
        ReplaceSampleRecord(synth.m_bank, path, number, channel, app.platform().Files());
        stored = true;
      } else {
        download_failed = true;
      }
      UpdateSampleHeaderFromWave(wave, header.data(), header.size(), channel);
      NotifyUpdateRam(app);
      app.YieldingWait(static_cast<uint32_t>(static_cast<int32_t>(app.values.patch_delay)));
      // A halt raised while the data went out (the download pumps the client's messages)
      // ends the walk once this header is in, so the synth bank stays true to the synth.
      if (app.m_bHalt != 0) halted = true;
    }
    SendAndStore(synth.m_bank.sample_headers(), number, std::move(header));
    return !halted;
  }

  // One layer: its keymap's headers (with aliases), then the keymap itself. False when
  // the whole walk must end.
  bool Layer(size_t layer, int k, int16_t& result) {
    const Bytes original = scratch.keymaps().CopyOf(k);
    Bytes keymap = original;
    ItemRecordWriter keymap_writer{keymap.data(), keymap.size()};
    SearchDirectories list;
    bool go_on = true;
    const ItemRecordView view{original.data(), original.size()};
    ForEachTransferredEntry(
        scratch, view, synth.m_bank.SampleHeaderLimit(), [&](size_t entry, int h, int t) {
          if (!go_on) return;
          const bool is_alias = t >= 0;
          int new_t = t;
          bool target_reused = false;
          if (is_alias && scratch.sample_headers().IsOccupied(t) &&
              !Header(t, false, new_t, target_reused, result, list)) {
            go_on = false;
            return;
          }
          int new_h = h;
          bool reused = false;
          if (!Header(h, is_alias, new_h, reused, result, list)) {
            go_on = false;
            return;
          }
          keymap_writer.set_entry_sample(entry, static_cast<uint16_t>(new_h));
          // An alias found in the synth bank already plays the same target: its record stays.
          if (!is_alias || reused) return;
          uint16_t current = 0;
          if (synth.m_bank.FindAlias(new_h, &current) && current == new_t) return;
          const AliasRecord pair =
              MakeAliasRecord(static_cast<uint16_t>(new_h), static_cast<uint16_t>(new_t));
          if (PutAlias(synth, pair.data(), pair.size()) == 0) {
            send_failed = true;
          } else if (synth.m_bank.SetAlias(static_cast<uint16_t>(new_h),
                                           static_cast<uint16_t>(new_t))) {
            stored = true;
          }
        });
    if (!go_on) return false;
    const int there = KeymapInSynth(synth, keymap, k);
    if (there >= 0) {
      if (there != k) {
        ItemRecordWriter{program.data(), program.size()}.set_layer_keymap(
            layer, static_cast<uint16_t>(there));
      }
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
      ItemRecordWriter{program.data(), program.size()}.set_layer_keymap(
          layer, static_cast<uint16_t>(new_k));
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
  const auto count = [&](int x) {
    bool sent = false;
    PlannedHeaderNumber(synth, scratch, x, &sent);
    if (sent) need += scratch.sample_headers().SizeOf(x);
  };
  const int limit = synth.m_bank.SampleHeaderLimit();
  for (int k : LayerKeymaps(program, size, scratch)) {
    if (k < 0) continue;
    const Bytes keymap = scratch.keymaps().CopyOf(k);
    ForEachTransferredEntry(scratch, ItemRecordView{keymap.data(), keymap.size()}, limit,
                            [&](size_t, int h, int t) {
                              if (t >= 0 && scratch.sample_headers().IsOccupied(t)) count(t);
                              count(h);
                            });
  }
  return need;
}

uint32_t CountMissingKeymaps(CSynth& synth, const uint8_t* program, size_t size,
                             const CBank& scratch) {
  uint32_t need = 0;
  const int limit = synth.m_bank.SampleHeaderLimit();
  for (int k : LayerKeymaps(program, size, scratch)) {
    if (k < 0) continue;
    // The copy as the walk will send it, with the header numbers it will use; a header
    // that moves to a number still to be given changes the copy, so it is sent.
    Bytes keymap = scratch.keymaps().CopyOf(k);
    ItemRecordWriter writer{keymap.data(), keymap.size()};
    bool moves = false;
    const Bytes original = keymap;
    ForEachTransferredEntry(scratch, ItemRecordView{original.data(), original.size()}, limit,
                            [&](size_t entry, int h, int) {
                              bool sent = false;
                              const int number = PlannedHeaderNumber(synth, scratch, h, &sent);
                              if (number == kMoves) {
                                moves = true;
                              } else {
                                writer.set_entry_sample(entry, static_cast<uint16_t>(number));
                              }
                            });
    if (moves || KeymapInSynth(synth, keymap, k) < 0) need += static_cast<uint32_t>(keymap.size());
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
  const bool send_program =
      !walk.halted && (result == kResultOk || result == kResultSampleDownloads);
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
