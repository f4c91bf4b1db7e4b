// See reset_sync.h.
#include "bankfile/reset_sync.h"

#include "bank/bank.h"
#include "bank/item_record.h"
#include "bankfile/bank_file.h"
#include "bankfile/bank_from_synth.h"
#include "bankfile/bank_send.h"
#include "base/coding.h"
#include "frame/app.h"
#include "frame/notify.h"
#include "platform/files/paths.h"
#include "resources/strings.h"
#include "synth/commands.h"
#include "synth/synth.h"
#include "synth/transact.h"
#include "transport/sysex_transport.h"

namespace sorcom {
namespace {

// Empties a synth's RAM and keeps its in-memory bank in step with it. ResetSynth clears the synth,
// then fills the bank from the default bank file, so a caller that wants other contents puts them
// in afterwards. RefreshSynthBank goes the other way and rebuilds the bank from a quick-load file
// or from the synth. The functions at the end wrap these two, take the busy flag around them and
// update the settings or change state.
constexpr const char* kDefaultBankName = "ROM.SBF";
constexpr uint16_t kClearMemoryVersion = 0x0101;
constexpr uint8_t kClearMemoryMessage[] = {0xF0, 0x07, 0x21, 0x01, 0x0D, 0xF7};

// The signed setting is widened before the cast, so -1 becomes 0xFFFFFFFF, which YieldingWait
// treats as a single yield and not as a very long wait.
void PatchDelay(CSorcomApp& app) {
  app.YieldingWait(static_cast<uint32_t>(static_cast<int32_t>(app.values.patch_delay)));
}

// Progress counts slots over all three kinds: with a limit of 512 the total is 512 + 512 + 512 =
// 1536, reported once after each group.
void ClearItemByItem(CSynth& synth) {
  CSorcomApp& app = synth.app();
  const int limit = synth.m_bank.SampleHeaderLimit();
  const int32_t total = limit + CBank::kKeymapSlots + CBank::kProgramSlots;
  NotifyProgress(app, 0, total);
  for (int n = 0; n < limit; ++n) DeleteSampleAndHeader(synth, static_cast<uint16_t>(n));
  NotifyProgress(app, limit, total);
  for (int n = 0; n < CBank::kKeymapSlots; ++n) {
    DeleteItem(synth, kItemKindKeymap, static_cast<uint16_t>(n));
  }
  NotifyProgress(app, limit + CBank::kKeymapSlots, total);
  for (int n = 0; n < CBank::kProgramSlots; ++n) {
    DeleteItem(synth, kItemKindProgram, static_cast<uint16_t>(n));
  }
  NotifyProgress(app, total, total);
}

void ReadDefaultBank(CSynth& synth) {
  const std::string path = DefaultBankPath(synth.app());
  if (path.empty()) {
    synth.m_bank.Clear();
    return;
  }
  ReadBankFile(path.c_str(), synth.m_bank, synth.app().platform().Files());
  // Also when the file is missing: the synth bank then names the default bank it lacks,
  // and that is what "Last Bank Loaded" records.
  synth.m_bank.m_strFilePath = path;
}

}  // namespace

std::string DefaultBankPath(CSorcomApp& app) {
  const std::string dir = app.platform().GetModuleDirectory();
  if (dir.empty()) return {};
  return JoinPath(dir, kDefaultBankName);
}

int16_t ResetSynth(CSynth& synth) {
  CSorcomApp& app = synth.app();
  ReportVersion(synth);
  app.transport().ENABLEAUDITION(0);
  NotifyStatus(app, kTextResetting, synth.name());
  NotifyProgress(app, 0, 100);
  // The version word is little-endian: bytes 00 01 decode to 0x0100, which is below 0x0101 and
  // takes the item-by-item path.
  if (DecodeFixed16(synth.m_version.data()) < kClearMemoryVersion) {
    ClearItemByItem(synth);
  } else {
    std::copy(std::begin(kClearMemoryMessage), std::end(kClearMemoryMessage), synth.m_pTransmit);
    Transact(synth, synth.m_pTransmit, sizeof kClearMemoryMessage, synth.m_nTimeout, 0);
  }
  synth.MarkAllChanged();
  ReadDefaultBank(synth);
  // Auditioning was switched off before the clearing began; this puts back the state kept in
  // m_bAudition.
  app.transport().ENABLEAUDITION(app.m_bAudition);
  PatchDelay(app);
  NotifyProgress(app, 100, 100);
  return 1;
}

int16_t RefreshSynthBank(CSynth& synth) {
  CSorcomApp& app = synth.app();
  Settings settings = app.settings();
  settings.WriteSorcom32DirtyCleared(synth.name());
  if (settings.ReadQuickLoad(synth.name()) == 0) {
    ReadBankFromSynth(app, synth.m_nIndex);
    return 1;
  }
  const std::string module_dir = app.platform().GetModuleDirectory();
  std::string path = settings.ReadQuickLoadBankEntry(synth.name());
  if (path.empty() && !module_dir.empty())
    path = settings.ReadQuickLoadBank(synth.name(), module_dir);
  if (path.empty()) {
    // No entry and no library directory: the default bank is missing.
    synth.m_bank.Clear();
    ReadBankFromSynth(app, synth.m_nIndex);
    return 1;
  }
  if (ReadBankFile(path.c_str(), synth.m_bank, app.platform().Files()) == kResultOk) {
    SyncBankWithSynth(app, synth.m_nIndex);
  } else {
    ReadBankFromSynth(app, synth.m_nIndex);
  }
  return 1;
}

void ResetSynthExport(CSynth& synth) {
  BusyScope busy(synth.app(), BusyScope::kWaitFirst);
  ResetSynth(synth);
  synth.app().settings().WriteLastBankLoaded(synth.name(), synth.m_bank.m_strFilePath);
  synth.UpdateSynthDirty(0, kDirtyContentReset);
}

int16_t OpenBankFileIntoSynth(CSynth& synth, const char* file_name) {
  CSorcomApp& app = synth.app();
  BusyScope busy(app, BusyScope::kNoWait);
  // Read and checked first, into a bank of our own: a file that does not read leaves the
  // synth and its synth bank as they were.
  CBank incoming(&app.values);
  const uint16_t read = ReadBankFile(file_name, incoming, app.platform().Files());
  if (read != kResultOk) return static_cast<int16_t>(read);
  ResetSynth(synth);
  synth.m_bank.SwapContents(incoming);
  // `incoming` now holds what the reset left (the default bank): what the synth holds
  // where a halted send does not reach.
  bool halted = false;
  const int16_t result = SendBankToSynth(synth, &halted, &incoming);
  if (halted) {
    // The synth holds a part of the file, and its bank holds that part: it is no file's
    // bank, and it differs from the file it came from.
    synth.m_bank.m_strFilePath.clear();
    synth.UpdateSynthDirty(1, kDirtyItemChanged);
  } else if (result == kResultOk || result == kResultSampleDownloads) {
    synth.UpdateSynthDirty(0, kDirtyContentReplaced);
  }
  app.settings().WriteLastBankLoaded(synth.name(), synth.m_bank.m_strFilePath);
  return result;
}

void GetAllDatabaseInfo(CSynth& synth) {
  CSorcomApp& app = synth.app();
  if (app.m_bBusy) return;
  BusyScope busy(app, BusyScope::kNoWait);
  RefreshSynthBank(synth);
}

// Returns 1 only when a refresh ran. While the library is busy the stored dirty flag is left set,
// so a later call can still act on it.
int16_t SyncSynthBankData(CSynth& synth) {
  CSorcomApp& app = synth.app();
  int16_t result = 0;
  if (app.settings().ReadSorcom32Dirty(synth.name()) != 0 && !app.m_bBusy) {
    BusyScope busy(app, BusyScope::kNoWait);
    RefreshSynthBank(synth);
    result = 1;
  }
  synth.m_bChangeAnnounced = 0;
  return result;
}

}  // namespace sorcom
