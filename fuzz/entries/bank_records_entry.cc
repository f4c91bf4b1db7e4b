// Item, alias and sample records put into a bank and read back. The input is a run of
// commands, each
//   <operation> <slot, u16 LE> <length, u16 LE> <length record bytes>
// (the last one takes what is left when its length runs past the input). Every record
// is handed over with exactly the bytes the input has for it, so a read past a record
// shows. What must hold: a put answers 0 or the record's block size, within what was
// available, and the slot then holds exactly those bytes; a refused put leaves the slot
// as it was; counts equal the occupied slots and the names lists; record views and free
// slot searches stay inside their tables.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/names_entry.h"
#include "base/coding.h"
#include "base/library_values.h"
#include "fuzz/entries/bank_checks.h"
#include "fuzz/entries/fuzz_entries.h"

namespace sorcom::fuzz {
namespace {

using PutFn = uint16_t (CBank::*)(int, const uint8_t*, size_t);

void Put(CBank& bank, PutFn put, SlotTable& table, int slot, const uint8_t* record, size_t length) {
  const std::vector<uint8_t> before(table.BlockOf(slot), table.BlockOf(slot) + table.SizeOf(slot));
  const uint16_t stored = (bank.*put)(slot, record, length);
  if (stored == 0) {
    // Refused, or the allocation failed (then the slot is empty).
    const std::vector<uint8_t> after(table.BlockOf(slot), table.BlockOf(slot) + table.SizeOf(slot));
    FuzzCheck(after == before || after.empty(), "a refused put leaves the slot");
    return;
  }
  FuzzCheck(stored <= length, "a put takes no more than was available");
  FuzzCheck(stored >= kItemHeaderSize, "a stored record holds its header");
  FuzzCheck(stored == DecodeFixed16(record + kItemDataLengthOffset) + kItemHeaderSize,
            "a put answers the block size");
  FuzzCheck(table.SizeOf(slot) == stored && std::memcmp(table.BlockOf(slot), record, stored) == 0,
            "the slot holds the record's bytes");
}

}  // namespace

int FuzzBankRecords(const uint8_t* data, size_t size) {
  LibraryValues values;
  auto bank = std::make_unique<CBank>(&values);
  size_t at = 0;
  while (at + 5 <= size) {
    const uint8_t op = data[at];
    const int slot = static_cast<int16_t>(DecodeFixed16(data + at + 1));
    const size_t wanted = DecodeFixed16(data + at + 3);
    at += 5;
    const size_t length = std::min(wanted, size - at);
    // A copy of exactly `length` bytes: nothing past it is readable.
    std::unique_ptr<uint8_t[]> record(new uint8_t[length == 0 ? 1 : length]);
    if (length > 0) std::memcpy(record.get(), data + at, length);
    at += length;
    const uint8_t* r = length == 0 ? nullptr : record.get();

    switch (op % 20) {
      case 0:
        Put(*bank, &CBank::PutProgram, bank->programs(), slot, r, length);
        break;
      case 1:
        Put(*bank, &CBank::PutKeymap, bank->keymaps(), slot, r, length);
        break;
      case 2:
        Put(*bank, &CBank::PutSampleHeader, bank->sample_headers(), slot, r, length);
        break;
      case 3: {
        const uint16_t before = bank->NumAliases();
        const bool added = bank->AddAlias(r, length);
        FuzzCheck(bank->NumAliases() == before + (added ? 1 : 0), "an added alias is counted");
        FuzzCheck(!added || length >= kAliasRecordSize, "an alias needs six bytes");
        break;
      }
      case 4:
        bank->AddAlias(static_cast<uint16_t>(slot), static_cast<uint16_t>(wanted));
        break;
      case 5: {
        std::vector<uint8_t> block(r, r + length);
        bank->AppendSampleRecord(std::move(block));
        break;
      }
      case 6:
        bank->IsSameItem(r, length, slot);
        break;
      case 7:
        bank->DeleteProgram(slot);
        break;
      case 8:
        bank->DeleteKeymap(slot);
        break;
      case 9:
        bank->DeleteSampleHeader(slot, (op & 0x80) != 0);
        break;
      case 10: {
        const int free_slot = bank->FindFreeKeymapSlot(slot);
        FuzzCheck(free_slot == -1 || (bank->keymaps().InRange(free_slot) &&
                                      !bank->keymaps().IsOccupied(free_slot)),
                  "a free keymap slot is free");
        break;
      }
      case 11: {
        const int free_slot = bank->FindFreeSampleHeaderSlot(slot);
        FuzzCheck(free_slot == -1 ||
                      (free_slot < bank->SampleHeaderLimit() &&
                       !bank->sample_headers().IsOccupied(free_slot)) ||
                      free_slot == slot,
                  "a free sample-header slot is free");
        break;
      }
      case 12: {
        // A names list into a buffer of exactly the capacity asked for.
        std::unique_ptr<uint8_t[]> names(new uint8_t[wanted == 0 ? 1 : wanted]);
        const int listed = (op & 0x40)   ? bank->ListProgramNames(names.get(), wanted)
                           : (op & 0x80) ? bank->ListKeymapNames(names.get(), wanted)
                                         : bank->ListSampleHeaderNames(names.get(), wanted);
        FuzzCheck(listed >= 0 && static_cast<size_t>(listed) * kNamesEntrySize <= wanted,
                  "a names list fits its buffer");
        break;
      }
      case 13: {
        uint16_t target = 0;
        bank->FindAlias(slot, &target);
        bank->ResolveSampleNumber(slot);
        bank->IsSampleExternal(slot);
        const int index = bank->FindSampleRecord(slot);
        FuzzCheck(index < static_cast<int>(bank->NumSampleRecords()), "a found record exists");
        break;
      }
      case 14:
        bank->DeleteSampleRecord(slot);
        break;
      case 15: {
        const std::string name(reinterpret_cast<const char*>(data + at - length), length);
        bank->FindSampleRecordByFile(name, static_cast<uint8_t>(wanted));
        break;
      }
      case 16:
        bank->RemoveSampleRecordAt(static_cast<uint16_t>(slot));
        break;
      case 17:
        bank->RemoveAliasAt(static_cast<uint16_t>(slot));
        break;
      case 18:
        values.RaiseSampleHeaderLimit();
        break;
      case 19:
        bank->Clear();
        break;
    }
  }
  CheckBank(*bank);
  return 0;
}

}  // namespace sorcom::fuzz
