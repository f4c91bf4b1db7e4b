// Deletes, inserts, the undo reports and the emptying of the scratch bank. The synth-bank
// exports change the synth first and record every change with the dirty writer; the
// scratch-bank ones count in the bank's change counter. The busy flag is waited for and
// held by the synth-bank inserts and the sample-data delete (inside the subsystem, since
// the sample-header delete takes it for its data step too); the others ignore it.
#include "api/indexed.h"
#include "api/local_exports.h"
#include "bank/item_record.h"
#include "bank/scratch_items.h"
#include "base/result_codes.h"
#include "sorcom/sorcom.h"
#include "synth/synth_bank_items.h"

using sorcom::CBank;
using sorcom::CSynth;
using sorcom::kResultBadScratchBank;
using sorcom::kResultBadSynth;
using sorcom::kResultNotAccepted;
using sorcom::api::OnIdleSynth;
using sorcom::api::OnScratchBank;
using sorcom::api::WithScratchBank;
using sorcom::api::WithSynth;

namespace {

// Every synth-bank edit changes the synth first: refused while its download stream is open.
template <typename Body>
int16_t InSynthBank(int16_t synth, Body&& body) {
  // The two fallback answers after the bad-index one are the same code, so a caller that gets
  // kResultNotAccepted cannot tell from it which of the two cases applied.
  return OnIdleSynth<int16_t>(synth, kResultBadSynth, kResultNotAccepted, kResultNotAccepted, body);
}
// A scratch bank has no download stream, so this goes through OnScratchBank, which takes one
// fallback answer fewer than OnIdleSynth and has no idle test.
template <typename Body>
int16_t InScratchBank(int16_t bank, Body&& body) {
  return OnScratchBank<int16_t>(bank, kResultBadScratchBank, kResultNotAccepted, body);
}

int16_t DeleteInSynth(int16_t synth, uint8_t kind, int16_t slot) {
  return InSynthBank(synth,
                     [&](CSynth& s) { return sorcom::DeleteItemInSynthBank(s, kind, slot); });
}
int16_t DeleteInScratch(int16_t bank, uint8_t kind, int16_t slot) {
  return InScratchBank(bank,
                       [&](CBank& b) { return sorcom::DeleteItemInScratchBank(b, kind, slot); });
}
int16_t InsertInSynth(int16_t synth, uint8_t kind, const uint8_t* record, int16_t slot) {
  return InSynthBank(
      synth, [&](CSynth& s) { return sorcom::InsertItemInSynthBank(s, kind, record, slot); });
}
int16_t InsertInScratch(int16_t bank, uint8_t kind, const uint8_t* record, int16_t slot) {
  return InScratchBank(
      bank, [&](CBank& b) { return sorcom::InsertItemInScratchBank(b, kind, record, slot); });
}

// The kinds are plain uint8_t values next to int16_t indexes and slots, so the compiler would
// accept a swapped kind and slot by implicit conversion. Keep the order index, kind, slot in the
// delete helpers and index, kind, record, slot in the insert helpers.
constexpr uint8_t kProgram = sorcom::kItemKindProgram;
constexpr uint8_t kKeymap = sorcom::kItemKindKeymap;
constexpr uint8_t kSampleHeader = sorcom::kItemKindSampleHeader;

}  // namespace

namespace sorcom::local {

int16_t SORCOMDELETEPROGRAMINSYNTHBANK(int16_t synth, int16_t slot) {
  return DeleteInSynth(synth, kProgram, slot);
}
int16_t SORCOMDELETEKEYMAPINSYNTHBANK(int16_t synth, int16_t slot) {
  return DeleteInSynth(synth, kKeymap, slot);
}
int16_t SORCOMDELETESAMPLEHDRINSYNTHBANK(int16_t synth, int16_t number) {
  return InSynthBank(synth,
                     [&](CSynth& s) { return sorcom::DeleteSampleHeaderInSynthBank(s, number); });
}
int16_t SORCOMDELETEPROGRAMINSCRATCHBANK(int16_t bank, int16_t slot) {
  return DeleteInScratch(bank, kProgram, slot);
}
int16_t SORCOMDELETEKEYMAPINSCRATCHBANK(int16_t bank, int16_t slot) {
  return DeleteInScratch(bank, kKeymap, slot);
}
int16_t SORCOMDELETESAMPLEHDRINSCRATCHBANK(int16_t bank, int16_t number) {
  return InScratchBank(
      bank, [&](CBank& b) { return sorcom::DeleteSampleHeaderInScratchBank(b, number); });
}
int16_t SORCOMDELETESAMPLEINSYNTHBANK(int16_t synth, int16_t number) {
  return InSynthBank(synth, [&](CSynth& s) { return sorcom::DeleteSampleInSynthBank(s, number); });
}
int16_t SORCOMDELETESAMPLEINSCRATCHBANK(int16_t bank, int16_t number) {
  return InScratchBank(bank,
                       [&](CBank& b) { return sorcom::DeleteSampleInScratchBank(b, number); });
}

int16_t SORCOMINSERTPROGRAMINSYNTHBANK(int16_t synth, const uint8_t* record, int16_t slot) {
  return InsertInSynth(synth, kProgram, record, slot);
}
int16_t SORCOMINSERTKEYMAPINSYNTHBANK(int16_t synth, const uint8_t* record, int16_t slot) {
  return InsertInSynth(synth, kKeymap, record, slot);
}
// Unlike the delete, inserting a sample header does use the generic path, with kSampleHeader
// choosing the table.
int16_t SORCOMINSERTSAMPLEHDRINSYNTHBANK(int16_t synth, const uint8_t* record, int16_t slot) {
  return InsertInSynth(synth, kSampleHeader, record, slot);
}
// There is no slot argument, so the callee has to settle where the alias goes from the record and
// the bank.
int16_t SORCOMINSERTALIASINSYNTHBANK(int16_t synth, const uint8_t* alias_record) {
  return InSynthBank(synth,
                     [&](CSynth& s) { return sorcom::InsertAliasInSynthBank(s, alias_record); });
}
int16_t SORCOMINSERTPROGRAMINSCRATCHBANK(int16_t bank, const uint8_t* record, int16_t slot) {
  return InsertInScratch(bank, kProgram, record, slot);
}
int16_t SORCOMINSERTKEYMAPINSCRATCHBANK(int16_t bank, const uint8_t* record, int16_t slot) {
  return InsertInScratch(bank, kKeymap, record, slot);
}
int16_t SORCOMINSERTSAMPLEHDRINSCRATCHBANK(int16_t bank, const uint8_t* record, int16_t slot) {
  return InsertInScratch(bank, kSampleHeader, record, slot);
}
int16_t SORCOMINSERTALIASINSCRATCHBANK(int16_t bank, const uint8_t* alias_record) {
  return InScratchBank(bank,
                       [&](CBank& b) { return sorcom::InsertAliasInScratchBank(b, alias_record); });
}

// With no return value, a bad index cannot be reported: the caller sees no difference between a
// reset bank and an index that named none.
void SORCOMRESETSCRATCHBANK(int16_t bank) {
  WithScratchBank(bank, [](CBank& b) { sorcom::ResetScratchBank(b); });
}

// WithSynth is used here, not the idle variant behind the edits above, so an open download stream
// does not refuse the report. A bad index goes unreported, as the export returns nothing.
void SORCOMUNDOACTIONWASPERFORMED(int16_t synth) {
  WithSynth(synth, [](CSynth& s) { sorcom::UndoInSynthBank(s); });
}
void SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK(int16_t bank) {
  WithScratchBank(bank, [](CBank& b) { sorcom::UndoInScratchBank(b); });
}

}  // namespace sorcom::local
