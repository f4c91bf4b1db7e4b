// See items.h.
#include "synth/items.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bank/item_edits.h"
#include "bank/item_record.h"
#include "base/result_codes.h"
#include "synth/commands.h"
#include "synth/synth.h"
#include "synth/synth_bank_items.h"

namespace sorcom {

namespace {

// Moves single records between a caller, the mirror in synth.m_bank and the device.
// GetItemFromSynthBank reads the mirror alone, GetSampleName and FetchProgramForSampleList ask the
// device, and SetItemInSynth keeps the two in step. A store first passes local checks that need no
// exchange, then asks whether the device has the same item and enough memory, then sends. The
// mirror is written last, so a refusal at any stage leaves its old item in place.
constexpr size_t kSampleListWorkSize = 4096;

int16_t NoItemResult(uint8_t kind) {
  switch (kind) {
    case kItemKindProgram:
      return kResultNoProgram;
    case kItemKindKeymap:
      return kResultNoKeymap;
    default:
      return kResultNoSampleHeader;
  }
}

}  // namespace

// The caller's buffer must hold the whole block: its length comes from the table, and no buffer
// size is passed in to check against.
int16_t GetItemFromSynthBank(CSynth& synth, uint8_t kind, uint8_t* buffer, int number) {
  if (buffer == nullptr) return kResultNullBuffer;
  const SlotTable* table = TableOfKind(synth.m_bank, kind);
  if (table == nullptr || !table->IsOccupied(number)) return NoItemResult(kind);
  std::memcpy(buffer, table->BlockOf(number), table->SizeOf(number));
  return kResultOk;
}

int16_t SetItemInSynth(CSynth& synth, uint8_t kind, const uint8_t* record, int number, int size) {
  if (record == nullptr) return kResultNullBuffer;
  // The comparison is signed, so a negative size stops here before the cast to size_t could turn
  // it into a huge one.
  if (size < static_cast<int>(kItemHeaderSize)) return kResultNotAccepted;
  const ItemRecordView stated{record, static_cast<size_t>(size)};
  if (!stated.is_complete()) return kResultNotAccepted;  // shorter than data length + 22
  // Bytes beyond the block size are dropped. Everything below uses this copy, so the caller's
  // record is not read again during the exchanges.
  const std::vector<uint8_t> copy(record, record + *stated.block_size());
  if (!FitsTable(synth.m_bank, kind, number, copy) || !FitsOneMessage(copy.size())) {
    return kResultNotAccepted;
  }
  const uint32_t length = static_cast<uint32_t>(copy.size());
  if (IsSameInSynth(synth, copy.data(), length, static_cast<uint16_t>(number))) {
    // The synth has it already; the mirror follows the synth.
    PutItemOfKind(synth.m_bank, kind, number, copy.data(), copy.size());
    return kResultOk;
  }
  // Equality is refused too: a 200-byte record needs at least 201 bytes free.
  if (ReportFreeMemory(synth).first <= length) return kResultNoPatchMemory;
  if (PutItem(synth, copy.data(), length) == 0) return kResultNotAccepted;
  // Accepted: only now does the old item leave the synth bank (looked up by number again,
  // after the exchanges).
  PutItemOfKind(synth.m_bank, kind, number, copy.data(), copy.size());
  NoteSynthItemChange(synth);
  return kResultOk;
}

void GetSampleName(CSynth& synth, int number, char* buffer) {
  if (!synth.m_bank.sample_headers().InRange(number)) return;
  std::array<uint8_t, kItemHeaderReplySize> header{};
  if (QueryItemHeader(synth, kItemKindSampleHeader, static_cast<uint16_t>(number), header) <= 0) {
    return;
  }
  // Tested only after the exchange, so the query is sent even for a null buffer.
  if (buffer == nullptr) return;
  const ItemRecordView view{header.data(), header.size()};
  const auto name = *view.name_text();
  // A full 16-character name needs 17 bytes in the caller's buffer.
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
}

void FetchProgramForSampleList(CSynth& synth, int program) {
  if (!synth.m_bank.programs().InRange(program)) return;
  const uint16_t number = static_cast<uint16_t>(program);
  const int32_t size = QueryItem(synth, kItemKindProgram, number);
  if (size <= 0) return;
  std::vector<uint8_t> work(kSampleListWorkSize);
  // Caps the request at the work buffer: a size of 300 asks for 300 bytes, a size of 5000 for
  // 4096.
  GetItem(synth, kItemKindProgram, number, work.data(),
          std::min<uint32_t>(static_cast<uint32_t>(size), kSampleListWorkSize));
}

}  // namespace sorcom
