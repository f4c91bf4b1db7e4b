// The synth-bank-to-scratch-bank program transfer. The walk runs on a snapshot of the
// destination, which replaces the destination only when the whole transfer succeeded, so
// a transfer that runs out of free numbers leaves nothing behind.
#include "bank/bank_transfer.h"

#include <vector>

#include "bank/bank.h"
#include "bank/item_edits.h"
#include "bank/item_record.h"

namespace sorcom {

int16_t TransferProgramIntoBank(const CBank& source, CBank& dest, const uint8_t* record,
                                size_t length, int slot) {
  if (record == nullptr) return kResultNullBuffer;
  const ItemRecordView given{record, length};
  if (!given.is_complete() || !dest.programs().InRange(slot)) return kResultProgramSend;
  std::vector<uint8_t> program(record, record + *given.block_size());

  CBank work(dest.values());
  work.CloneFrom(dest);
  if (work.CopyProgramReferences(source, program) != 0) return kResultNoFreeNumber;
  ItemRecordWriter{program.data(), program.size()}.set_number(static_cast<uint16_t>(slot));
  if (!work.programs().Store(slot, std::move(program))) return kResultProgramSend;
  CountChange(work, 1);
  dest.SwapContents(work);
  return kResultOk;
}

}  // namespace sorcom
