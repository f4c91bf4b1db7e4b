// The synth-side item exports: sizes and records from the synth bank, the set exports
// that store an edited item in the synth, the sample name and the program list. None of
// them uses the busy flag.
#include "api/indexed.h"
#include "api/local_exports.h"
#include "bank/item_edits.h"
#include "bank/item_record.h"
#include "base/result_codes.h"
#include "sorcom/sorcom.h"
#include "synth/items.h"

using sorcom::CSynth;
using sorcom::kResultBadSynth;
using sorcom::kResultNotAccepted;
using sorcom::api::OnSynth;
using sorcom::api::QuerySynth;
using sorcom::api::WithSynth;

namespace {

// The pointer from TableOfKind is used without a test, so kind must be one that has a table. The
// callers below pass only the program, keymap and sample-header constants.
int16_t SizeInSynth(int16_t synth, uint8_t kind, int16_t number) {
  return QuerySynth<int16_t>(synth, 0, [&](CSynth& s) -> int16_t {
    const sorcom::SlotTable* table = sorcom::TableOfKind(s.m_bank, kind);
    // The exported type is signed 16-bit, so a size above 32767 would read as negative: 40000 as
    // -25536. Taken as uint16_t it is 40000 again.
    return static_cast<int16_t>(table->SizeOf(number));
  });
}

// No buffer length is passed on, so the caller must supply room for the whole record.
int16_t GetFromSynth(int16_t synth, uint8_t kind, uint8_t* buffer, int16_t number) {
  return OnSynth<int16_t>(synth, kResultBadSynth, kResultNotAccepted, [&](CSynth& s) {
    return sorcom::GetItemFromSynthBank(s, kind, buffer, number);
  });
}

int16_t SetInSynth(int16_t synth, uint8_t kind, const uint8_t* record, int16_t number,
                   int16_t size) {
  // OnIdleSynth takes one more fallback than OnSynth does. Both of the last two are
  // kResultNotAccepted, so the caller can't tell those two refusals apart.
  return sorcom::api::OnIdleSynth<int16_t>(
      synth, kResultBadSynth, kResultNotAccepted, kResultNotAccepted,
      [&](CSynth& s) { return sorcom::SetItemInSynth(s, kind, record, number, size); });
}

}  // namespace

namespace sorcom::local {

int16_t SORCOMGETSIZEOFPROGRAMINSYNTH(int16_t synth, int16_t number) {
  return SizeInSynth(synth, sorcom::kItemKindProgram, number);
}
int16_t SORCOMGETSIZEOFKEYMAPINSYNTH(int16_t synth, int16_t number) {
  return SizeInSynth(synth, sorcom::kItemKindKeymap, number);
}
int16_t SORCOMGETSIZEOFSAMPLEHDRINSYNTH(int16_t synth, int16_t number) {
  return SizeInSynth(synth, sorcom::kItemKindSampleHeader, number);
}

int16_t SORCOMGETPROGRAMFROMSYNTH(int16_t synth, uint8_t* buffer, int16_t number) {
  return GetFromSynth(synth, sorcom::kItemKindProgram, buffer, number);
}
int16_t SORCOMGETKEYMAPFROMSYNTH(int16_t synth, uint8_t* buffer, int16_t number) {
  return GetFromSynth(synth, sorcom::kItemKindKeymap, buffer, number);
}
int16_t SORCOMGETSAMPLEHDRFROMSYNTH(int16_t synth, uint8_t* buffer, int16_t number) {
  return GetFromSynth(synth, sorcom::kItemKindSampleHeader, buffer, number);
}

int16_t SORCOMSETPROGRAMINSYNTH(int16_t synth, const uint8_t* record, int16_t number,
                                int16_t size) {
  return SetInSynth(synth, sorcom::kItemKindProgram, record, number, size);
}
int16_t SORCOMSETKEYMAPINSYNTH(int16_t synth, const uint8_t* record, int16_t number, int16_t size) {
  return SetInSynth(synth, sorcom::kItemKindKeymap, record, number, size);
}
int16_t SORCOMSETSAMPLEHDRINSYNTH(int16_t synth, const uint8_t* record, int16_t number,
                                  int16_t size) {
  return SetInSynth(synth, sorcom::kItemKindSampleHeader, record, number, size);
}

// Nothing is returned and no buffer length is taken, so a failed lookup can't be reported here.
void SORCOMGETSAMPLENAME(int16_t synth, int16_t number, char* buffer) {
  WithSynth(synth, [&](CSynth& s) { sorcom::GetSampleName(s, number, buffer); });
}

int16_t SORCOMGETLISTOFSAMPLES(int16_t synth, int16_t program, uint8_t* buffer) {
  (void)buffer;  // nothing is written to it
  // The fallback and the normal answer are both 0, so the result doesn't show whether the program
  // was asked for.
  return QuerySynth<int16_t>(synth, 0, [&](CSynth& s) -> int16_t {
    sorcom::FetchProgramForSampleList(s, program);
    return 0;
  });
}

}  // namespace sorcom::local
