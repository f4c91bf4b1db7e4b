// The C interface: every export and host function, each forwarded to the service or,
// with no service in use, run in this process (service/client.h).
#include "service/client.h"
#include "sorcom/sorcom.h"

using namespace sorcom::service;  // NOLINT: the export descriptions

extern "C" {

SORCOM_API int16_t SORCOMSETOWNER(int16_t owner, uint16_t owner_window) {
  return Forward<SORCOMSETOWNER_export>(owner, owner_window);
}
SORCOM_API int16_t SORCOMGETOWNER(void) { return Forward<SORCOMGETOWNER_export>(); }
SORCOM_API uint16_t SORCOMGETOWNERWINDOW(void) { return Forward<SORCOMGETOWNERWINDOW_export>(); }
SORCOM_API int16_t SORCOMGETREFERENCECOUNT(void) {
  return Forward<SORCOMGETREFERENCECOUNT_export>();
}
SORCOM_API int16_t SORCOMINITIALIZE(void) { return Forward<SORCOMINITIALIZE_export>(); }
SORCOM_API uint16_t SORCOMGETSORVELLOSYNTHCOUNT(void) {
  return Forward<SORCOMGETSORVELLOSYNTHCOUNT_export>();
}
SORCOM_API void SORCOMGETSYNTHNAME(int16_t synth, char* buffer) {
  Forward<SORCOMGETSYNTHNAME_export>(synth, buffer);
}
SORCOM_API int16_t SORCOMGETCURRENTBANKNAME(int16_t synth, char* buffer, int16_t size) {
  return Forward<SORCOMGETCURRENTBANKNAME_export>(synth, buffer, size);
}
SORCOM_API int16_t SORCOMHALTALLPROCESSES(void) { return Forward<SORCOMHALTALLPROCESSES_export>(); }
SORCOM_API uint16_t SORCOMGETSORVELLOSYNTHOUTPUTCAPS(int16_t synth, uint8_t* caps) {
  return Forward<SORCOMGETSORVELLOSYNTHOUTPUTCAPS_export>(synth, caps);
}
SORCOM_API uint16_t SORCOMINITIALIZESYNTH(int16_t synth, int16_t unused1, int16_t unused2) {
  return Forward<SORCOMINITIALIZESYNTH_export>(synth, unused1, unused2);
}
SORCOM_API int16_t SORCOMISSYNTHINITIALIZED(int16_t synth) {
  return Forward<SORCOMISSYNTHINITIALIZED_export>(synth);
}
SORCOM_API uint16_t SORCOMOPENSYNTH(int16_t synth) {
  return Forward<SORCOMOPENSYNTH_export>(synth);
}
SORCOM_API void SORCOMCLOSESYNTH(int16_t synth) { Forward<SORCOMCLOSESYNTH_export>(synth); }
SORCOM_API SorcomVersionInfo SORCOMREPORTVERSIONINFO(int16_t synth) {
  return Forward<SORCOMREPORTVERSIONINFO_export>(synth);
}
SORCOM_API int16_t SORCOMREPORTCONFIGURATION(int16_t synth, uint32_t* first, uint32_t* second) {
  return Forward<SORCOMREPORTCONFIGURATION_export>(synth, first, second);
}
SORCOM_API int16_t SORCOMREPORTFREEMEMORY(int16_t synth, uint32_t* free_patch,
                                          uint32_t* free_sample) {
  return Forward<SORCOMREPORTFREEMEMORY_export>(synth, free_patch, free_sample);
}
SORCOM_API void SORCOMSETSYNTHVOLUME(int16_t synth, int16_t volume) {
  Forward<SORCOMSETSYNTHVOLUME_export>(synth, volume);
}
SORCOM_API int16_t SORCOMGETSYNTHVOLUME(int16_t synth) {
  return Forward<SORCOMGETSYNTHVOLUME_export>(synth);
}
SORCOM_API void SORCOMSETTUNING(int16_t synth, int16_t channel, int16_t cents) {
  Forward<SORCOMSETTUNING_export>(synth, channel, cents);
}
SORCOM_API int16_t SORCOMGETTUNING(int16_t synth, int16_t channel) {
  return Forward<SORCOMGETTUNING_export>(synth, channel);
}
SORCOM_API void SORCOMSENDPROGRAMCHANGE(int16_t synth, int16_t channel, int16_t program) {
  Forward<SORCOMSENDPROGRAMCHANGE_export>(synth, channel, program);
}
SORCOM_API void SORCOMSETREVERBLEVEL(int16_t synth, int16_t channel, int16_t level) {
  Forward<SORCOMSETREVERBLEVEL_export>(synth, channel, level);
}
SORCOM_API void SORCOMSETREVERBPRESET(int16_t synth, int16_t preset) {
  Forward<SORCOMSETREVERBPRESET_export>(synth, preset);
}
SORCOM_API int16_t SORCOMGETREVERBPRESET(int16_t synth) {
  return Forward<SORCOMGETREVERBPRESET_export>(synth);
}
SORCOM_API void SORCOMSETCHORUSLEVEL(int16_t synth, int16_t channel, int16_t level) {
  Forward<SORCOMSETCHORUSLEVEL_export>(synth, channel, level);
}
SORCOM_API void SORCOMSETCHORUSPRESET(int16_t synth, int16_t preset) {
  Forward<SORCOMSETCHORUSPRESET_export>(synth, preset);
}
SORCOM_API int16_t SORCOMGETCHORUSPRESET(int16_t synth) {
  return Forward<SORCOMGETCHORUSPRESET_export>(synth);
}
SORCOM_API void SORCOMSETDAUGHTERBOARDFXPRESET(int16_t synth, int16_t preset) {
  Forward<SORCOMSETDAUGHTERBOARDFXPRESET_export>(synth, preset);
}
SORCOM_API void SORCOMSETDAUGHTERBOARDREVERBLEVEL(int16_t synth, int16_t level) {
  Forward<SORCOMSETDAUGHTERBOARDREVERBLEVEL_export>(synth, level);
}
SORCOM_API void SORCOMSETDAUGHTERBOARDREVERBPRESET(int16_t synth, int16_t preset) {
  Forward<SORCOMSETDAUGHTERBOARDREVERBPRESET_export>(synth, preset);
}
SORCOM_API int16_t SORCOMGETDAUGHTERBOARDREVERBPRESET(int16_t synth) {
  return Forward<SORCOMGETDAUGHTERBOARDREVERBPRESET_export>(synth);
}
SORCOM_API void SORCOMSETDAUGHTERBOARDCHORUSLEVEL(int16_t synth, int16_t level) {
  Forward<SORCOMSETDAUGHTERBOARDCHORUSLEVEL_export>(synth, level);
}
SORCOM_API void SORCOMSETDAUGHTERBOARDCHORUSPRESET(int16_t synth, int16_t preset) {
  Forward<SORCOMSETDAUGHTERBOARDCHORUSPRESET_export>(synth, preset);
}
SORCOM_API int16_t SORCOMGETDAUGHTERBOARDCHORUSPRESET(int16_t synth) {
  return Forward<SORCOMGETDAUGHTERBOARDCHORUSPRESET_export>(synth);
}
SORCOM_API int16_t SORCOMSELECTAUDITIONINPUT(int16_t device) {
  return Forward<SORCOMSELECTAUDITIONINPUT_export>(device);
}
SORCOM_API void SORCOMSELECTAUDITIONOUTPUT(int16_t synth) {
  Forward<SORCOMSELECTAUDITIONOUTPUT_export>(synth);
}
SORCOM_API int16_t SORCOMENABLEAUDITION(int16_t on) {
  return Forward<SORCOMENABLEAUDITION_export>(on);
}
SORCOM_API int16_t SORCOMSETRECHANNELIZECHANNEL(int16_t channel) {
  return Forward<SORCOMSETRECHANNELIZECHANNEL_export>(channel);
}
SORCOM_API int16_t SORCOMGETSIZEOFPROGRAMINSYNTH(int16_t synth, int16_t number) {
  return Forward<SORCOMGETSIZEOFPROGRAMINSYNTH_export>(synth, number);
}
SORCOM_API int16_t SORCOMGETSIZEOFKEYMAPINSYNTH(int16_t synth, int16_t number) {
  return Forward<SORCOMGETSIZEOFKEYMAPINSYNTH_export>(synth, number);
}
SORCOM_API int16_t SORCOMGETSIZEOFSAMPLEHDRINSYNTH(int16_t synth, int16_t number) {
  return Forward<SORCOMGETSIZEOFSAMPLEHDRINSYNTH_export>(synth, number);
}
SORCOM_API int16_t SORCOMGETPROGRAMFROMSYNTH(int16_t synth, uint8_t* buffer, int16_t number) {
  return Forward<SORCOMGETPROGRAMFROMSYNTH_export>(synth, buffer, number);
}
SORCOM_API int16_t SORCOMGETKEYMAPFROMSYNTH(int16_t synth, uint8_t* buffer, int16_t number) {
  return Forward<SORCOMGETKEYMAPFROMSYNTH_export>(synth, buffer, number);
}
SORCOM_API int16_t SORCOMGETSAMPLEHDRFROMSYNTH(int16_t synth, uint8_t* buffer, int16_t number) {
  return Forward<SORCOMGETSAMPLEHDRFROMSYNTH_export>(synth, buffer, number);
}
SORCOM_API int16_t SORCOMSETPROGRAMINSYNTH(int16_t synth, const uint8_t* record, int16_t number,
                                           int16_t size) {
  return Forward<SORCOMSETPROGRAMINSYNTH_export>(synth, record, number, size);
}
SORCOM_API int16_t SORCOMSETKEYMAPINSYNTH(int16_t synth, const uint8_t* record, int16_t number,
                                          int16_t size) {
  return Forward<SORCOMSETKEYMAPINSYNTH_export>(synth, record, number, size);
}
SORCOM_API int16_t SORCOMSETSAMPLEHDRINSYNTH(int16_t synth, const uint8_t* record, int16_t number,
                                             int16_t size) {
  return Forward<SORCOMSETSAMPLEHDRINSYNTH_export>(synth, record, number, size);
}
SORCOM_API void SORCOMGETSAMPLENAME(int16_t synth, int16_t number, char* buffer) {
  Forward<SORCOMGETSAMPLENAME_export>(synth, number, buffer);
}
SORCOM_API int16_t SORCOMGETLISTOFSAMPLES(int16_t synth, int16_t program, uint8_t* buffer) {
  return Forward<SORCOMGETLISTOFSAMPLES_export>(synth, program, buffer);
}
SORCOM_API int16_t SORCOMISSAMPLEDIRTY(int16_t synth, int16_t number) {
  return Forward<SORCOMISSAMPLEDIRTY_export>(synth, number);
}
SORCOM_API int16_t SORCOMISPROGRAMDIRTY(int16_t synth, int16_t number) {
  return Forward<SORCOMISPROGRAMDIRTY_export>(synth, number);
}
SORCOM_API int16_t SORCOMISKEYMAPDIRTY(int16_t synth, int16_t number) {
  return Forward<SORCOMISKEYMAPDIRTY_export>(synth, number);
}
SORCOM_API int16_t SORCOMFINDUNUSEDKEYMAPSLOTINSYNTHBANK(int16_t synth, int16_t hint,
                                                         int16_t* slot) {
  return Forward<SORCOMFINDUNUSEDKEYMAPSLOTINSYNTHBANK_export>(synth, hint, slot);
}
SORCOM_API int16_t SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(int16_t bank, int16_t hint,
                                                           int16_t* slot) {
  return Forward<SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK_export>(bank, hint, slot);
}
SORCOM_API int16_t SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK(int16_t synth, int16_t hint,
                                                         int16_t* slot) {
  return Forward<SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK_export>(synth, hint, slot);
}
SORCOM_API int16_t SORCOMFINDUNUSEDSAMPLESLOTINSCRATCHBANK(int16_t bank, int16_t hint,
                                                           int16_t* slot) {
  return Forward<SORCOMFINDUNUSEDSAMPLESLOTINSCRATCHBANK_export>(bank, hint, slot);
}
SORCOM_API int16_t SORCOMGETSIZEOFPROGRAMINSYNTHBANK(int16_t synth, int16_t slot) {
  return Forward<SORCOMGETSIZEOFPROGRAMINSYNTHBANK_export>(synth, slot);
}
SORCOM_API int16_t SORCOMGETSIZEOFKEYMAPINSYNTHBANK(int16_t synth, int16_t slot) {
  return Forward<SORCOMGETSIZEOFKEYMAPINSYNTHBANK_export>(synth, slot);
}
SORCOM_API int16_t SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(int16_t synth, int16_t slot) {
  return Forward<SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK_export>(synth, slot);
}
SORCOM_API int16_t SORCOMGETSIZEOFPROGRAMINSCRATCHBANK(int16_t bank, int16_t slot) {
  return Forward<SORCOMGETSIZEOFPROGRAMINSCRATCHBANK_export>(bank, slot);
}
SORCOM_API int16_t SORCOMGETSIZEOFKEYMAPINSCRATCHBANK(int16_t bank, int16_t slot) {
  return Forward<SORCOMGETSIZEOFKEYMAPINSCRATCHBANK_export>(bank, slot);
}
SORCOM_API int16_t SORCOMGETSIZEOFSAMPLEHDRINSCRATCHBANK(int16_t bank, int16_t slot) {
  return Forward<SORCOMGETSIZEOFSAMPLEHDRINSCRATCHBANK_export>(bank, slot);
}
SORCOM_API int16_t SORCOMGETPROGRAMINSYNTHBANK(int16_t synth, uint8_t* buffer, int16_t slot) {
  return Forward<SORCOMGETPROGRAMINSYNTHBANK_export>(synth, buffer, slot);
}
SORCOM_API int16_t SORCOMGETKEYMAPINSYNTHBANK(int16_t synth, uint8_t* buffer, int16_t slot) {
  return Forward<SORCOMGETKEYMAPINSYNTHBANK_export>(synth, buffer, slot);
}
SORCOM_API int16_t SORCOMGETSAMPLEHDRINSYNTHBANK(int16_t synth, uint8_t* buffer, int16_t slot) {
  return Forward<SORCOMGETSAMPLEHDRINSYNTHBANK_export>(synth, buffer, slot);
}
SORCOM_API int16_t SORCOMGETPROGRAMINSCRATCHBANK(int16_t bank, uint8_t* buffer, int16_t slot) {
  return Forward<SORCOMGETPROGRAMINSCRATCHBANK_export>(bank, buffer, slot);
}
SORCOM_API int16_t SORCOMGETKEYMAPINSCRATCHBANK(int16_t bank, uint8_t* buffer, int16_t slot) {
  return Forward<SORCOMGETKEYMAPINSCRATCHBANK_export>(bank, buffer, slot);
}
SORCOM_API int16_t SORCOMGETSAMPLEHDRINSCRATCHBANK(int16_t bank, uint8_t* buffer, int16_t slot) {
  return Forward<SORCOMGETSAMPLEHDRINSCRATCHBANK_export>(bank, buffer, slot);
}
SORCOM_API int16_t SORCOMDELETEPROGRAMINSYNTHBANK(int16_t synth, int16_t slot) {
  return Forward<SORCOMDELETEPROGRAMINSYNTHBANK_export>(synth, slot);
}
SORCOM_API int16_t SORCOMDELETEKEYMAPINSYNTHBANK(int16_t synth, int16_t slot) {
  return Forward<SORCOMDELETEKEYMAPINSYNTHBANK_export>(synth, slot);
}
SORCOM_API int16_t SORCOMDELETESAMPLEHDRINSYNTHBANK(int16_t synth, int16_t number) {
  return Forward<SORCOMDELETESAMPLEHDRINSYNTHBANK_export>(synth, number);
}
SORCOM_API int16_t SORCOMDELETEPROGRAMINSCRATCHBANK(int16_t bank, int16_t slot) {
  return Forward<SORCOMDELETEPROGRAMINSCRATCHBANK_export>(bank, slot);
}
SORCOM_API int16_t SORCOMDELETEKEYMAPINSCRATCHBANK(int16_t bank, int16_t slot) {
  return Forward<SORCOMDELETEKEYMAPINSCRATCHBANK_export>(bank, slot);
}
SORCOM_API int16_t SORCOMDELETESAMPLEHDRINSCRATCHBANK(int16_t bank, int16_t number) {
  return Forward<SORCOMDELETESAMPLEHDRINSCRATCHBANK_export>(bank, number);
}
SORCOM_API int16_t SORCOMDELETESAMPLEINSYNTHBANK(int16_t synth, int16_t number) {
  return Forward<SORCOMDELETESAMPLEINSYNTHBANK_export>(synth, number);
}
SORCOM_API int16_t SORCOMDELETESAMPLEINSCRATCHBANK(int16_t bank, int16_t number) {
  return Forward<SORCOMDELETESAMPLEINSCRATCHBANK_export>(bank, number);
}
SORCOM_API int16_t SORCOMINSERTPROGRAMINSYNTHBANK(int16_t synth, const uint8_t* record,
                                                  int16_t slot) {
  return Forward<SORCOMINSERTPROGRAMINSYNTHBANK_export>(synth, record, slot);
}
SORCOM_API int16_t SORCOMINSERTKEYMAPINSYNTHBANK(int16_t synth, const uint8_t* record,
                                                 int16_t slot) {
  return Forward<SORCOMINSERTKEYMAPINSYNTHBANK_export>(synth, record, slot);
}
SORCOM_API int16_t SORCOMINSERTSAMPLEHDRINSYNTHBANK(int16_t synth, const uint8_t* record,
                                                    int16_t slot) {
  return Forward<SORCOMINSERTSAMPLEHDRINSYNTHBANK_export>(synth, record, slot);
}
SORCOM_API int16_t SORCOMINSERTALIASINSYNTHBANK(int16_t synth, const uint8_t* alias_record) {
  return Forward<SORCOMINSERTALIASINSYNTHBANK_export>(synth, alias_record);
}
SORCOM_API int16_t SORCOMINSERTPROGRAMINSCRATCHBANK(int16_t bank, const uint8_t* record,
                                                    int16_t slot) {
  return Forward<SORCOMINSERTPROGRAMINSCRATCHBANK_export>(bank, record, slot);
}
SORCOM_API int16_t SORCOMINSERTKEYMAPINSCRATCHBANK(int16_t bank, const uint8_t* record,
                                                   int16_t slot) {
  return Forward<SORCOMINSERTKEYMAPINSCRATCHBANK_export>(bank, record, slot);
}
SORCOM_API int16_t SORCOMINSERTSAMPLEHDRINSCRATCHBANK(int16_t bank, const uint8_t* record,
                                                      int16_t slot) {
  return Forward<SORCOMINSERTSAMPLEHDRINSCRATCHBANK_export>(bank, record, slot);
}
SORCOM_API int16_t SORCOMINSERTALIASINSCRATCHBANK(int16_t bank, const uint8_t* alias_record) {
  return Forward<SORCOMINSERTALIASINSCRATCHBANK_export>(bank, alias_record);
}
SORCOM_API void SORCOMRESETSCRATCHBANK(int16_t bank) {
  Forward<SORCOMRESETSCRATCHBANK_export>(bank);
}
SORCOM_API int16_t SORCOMGETNUMBEROFPROGRAMSINSYNTH(int16_t synth) {
  return Forward<SORCOMGETNUMBEROFPROGRAMSINSYNTH_export>(synth);
}
SORCOM_API int16_t SORCOMGETNUMBEROFKEYMAPSINSYNTH(int16_t synth) {
  return Forward<SORCOMGETNUMBEROFKEYMAPSINSYNTH_export>(synth);
}
SORCOM_API int16_t SORCOMGETNUMBEROFSAMPLESINSYNTH(int16_t synth) {
  return Forward<SORCOMGETNUMBEROFSAMPLESINSYNTH_export>(synth);
}
SORCOM_API int16_t SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(int16_t bank) {
  return Forward<SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK_export>(bank);
}
SORCOM_API int16_t SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(int16_t bank) {
  return Forward<SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK_export>(bank);
}
SORCOM_API int16_t SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(int16_t bank) {
  return Forward<SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK_export>(bank);
}
SORCOM_API int16_t SORCOMGETPROGRAMNAMESANDIDSINSYNTH(int16_t synth, uint8_t* buffer) {
  return Forward<SORCOMGETPROGRAMNAMESANDIDSINSYNTH_export>(synth, buffer);
}
SORCOM_API int16_t SORCOMGETKEYMAPNAMESANDIDSINSYNTH(int16_t synth, uint8_t* buffer) {
  return Forward<SORCOMGETKEYMAPNAMESANDIDSINSYNTH_export>(synth, buffer);
}
SORCOM_API int16_t SORCOMGETSAMPLENAMESANDIDSINSYNTH(int16_t synth, uint8_t* buffer) {
  return Forward<SORCOMGETSAMPLENAMESANDIDSINSYNTH_export>(synth, buffer);
}
SORCOM_API int16_t SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK(int16_t bank, uint8_t* buffer) {
  return Forward<SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK_export>(bank, buffer);
}
SORCOM_API int16_t SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK(int16_t bank, uint8_t* buffer) {
  return Forward<SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK_export>(bank, buffer);
}
SORCOM_API int16_t SORCOMGETSAMPLENAMESANDIDSINSCRATCHBANK(int16_t bank, uint8_t* buffer) {
  return Forward<SORCOMGETSAMPLENAMESANDIDSINSCRATCHBANK_export>(bank, buffer);
}
SORCOM_API int16_t SORCOMISSYNTHBANKDIRTY(int16_t synth) {
  return Forward<SORCOMISSYNTHBANKDIRTY_export>(synth);
}
SORCOM_API int16_t SORCOMISSCRATCHBANKDIRTY(int16_t bank) {
  return Forward<SORCOMISSCRATCHBANKDIRTY_export>(bank);
}
SORCOM_API void SORCOMUNDOACTIONWASPERFORMED(int16_t synth) {
  Forward<SORCOMUNDOACTIONWASPERFORMED_export>(synth);
}
SORCOM_API void SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK(int16_t bank) {
  Forward<SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK_export>(bank);
}
SORCOM_API int16_t SORCOMISSAMPLEEXTERNALINSYNTH(int16_t synth, int16_t number) {
  return Forward<SORCOMISSAMPLEEXTERNALINSYNTH_export>(synth, number);
}
SORCOM_API int16_t SORCOMISSAMPLEEXTERNALINSCRATCHBANK(int16_t bank, int16_t number) {
  return Forward<SORCOMISSAMPLEEXTERNALINSCRATCHBANK_export>(bank, number);
}
SORCOM_API int16_t SORCOMISSAMPLEANALIASINSYNTH(int16_t synth, int16_t number, int16_t* target) {
  return Forward<SORCOMISSAMPLEANALIASINSYNTH_export>(synth, number, target);
}
SORCOM_API int16_t SORCOMISSAMPLEANALIASINSCRATCHBANK(int16_t bank, int16_t number,
                                                      int16_t* target) {
  return Forward<SORCOMISSAMPLEANALIASINSCRATCHBANK_export>(bank, number, target);
}
SORCOM_API int16_t SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK(int16_t synth, int16_t number) {
  return Forward<SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK_export>(synth, number);
}
SORCOM_API int16_t SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK(int16_t bank, int16_t number) {
  return Forward<SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK_export>(bank, number);
}
SORCOM_API int16_t SORCOMGETSAMPLEUSAGECOUNTINSYNTHBANK(int16_t synth, int16_t number) {
  return Forward<SORCOMGETSAMPLEUSAGECOUNTINSYNTHBANK_export>(synth, number);
}
SORCOM_API int16_t SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK(int16_t bank, int16_t number) {
  return Forward<SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK_export>(bank, number);
}
SORCOM_API int16_t SORCOMGETSAMPLEFILENAMEINSYNTH(int16_t synth, int16_t number, char* buffer,
                                                  int16_t size) {
  return Forward<SORCOMGETSAMPLEFILENAMEINSYNTH_export>(synth, number, buffer, size);
}
SORCOM_API int16_t SORCOMGETSAMPLEFILENAMEINSCRATCHBANK(int16_t scratch, int16_t number,
                                                        char* buffer, int16_t size) {
  return Forward<SORCOMGETSAMPLEFILENAMEINSCRATCHBANK_export>(scratch, number, buffer, size);
}
SORCOM_API uint32_t SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(int16_t synth, int16_t number) {
  return Forward<SORCOMGETSAMPLERATEOFSAMPLEINSYNTH_export>(synth, number);
}
SORCOM_API uint32_t SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK(int16_t scratch, int16_t number) {
  return Forward<SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK_export>(scratch, number);
}
SORCOM_API uint8_t SORCOMGETRESOLUTIONOFSAMPLEINSYNTH(int16_t synth, int16_t number) {
  return Forward<SORCOMGETRESOLUTIONOFSAMPLEINSYNTH_export>(synth, number);
}
SORCOM_API uint8_t SORCOMGETRESOLUTIONOFSAMPLEINSCRATCHBANK(int16_t scratch, int16_t number) {
  return Forward<SORCOMGETRESOLUTIONOFSAMPLEINSCRATCHBANK_export>(scratch, number);
}
SORCOM_API uint32_t SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH(int16_t synth, int16_t number) {
  return Forward<SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH_export>(synth, number);
}
SORCOM_API uint32_t SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSCRATCHBANK(int16_t scratch,
                                                                      int16_t number) {
  return Forward<SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSCRATCHBANK_export>(scratch, number);
}
SORCOM_API int16_t SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK(int16_t synth, int16_t scratch) {
  return Forward<SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK_export>(synth, scratch);
}
SORCOM_API int16_t SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK(int16_t synth, int16_t scratch) {
  return Forward<SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK_export>(synth, scratch);
}
SORCOM_API int16_t SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(int16_t synth, int16_t scratch,
                                                               const uint8_t* program,
                                                               int16_t length, int16_t slot) {
  return Forward<SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK_export>(synth, scratch, program,
                                                                     length, slot);
}
SORCOM_API int16_t SORCOMISSAMPLEDOWNLOADABLE(int16_t synth, const char* file_name,
                                              int16_t* reason) {
  return Forward<SORCOMISSAMPLEDOWNLOADABLE_export>(synth, file_name, reason);
}
SORCOM_API int16_t SORCOMSENDWAVTOSAMPLESLOT(int16_t synth, const char* file_name, int16_t root_key,
                                             int16_t use_loop, int16_t first, int16_t second) {
  return Forward<SORCOMSENDWAVTOSAMPLESLOT_export>(synth, file_name, root_key, use_loop, first,
                                                   second);
}
SORCOM_API int16_t SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK(int16_t scratch_bank,
                                                          const char* file_name, int16_t root_key,
                                                          int16_t use_loop, int16_t first,
                                                          int16_t second) {
  return Forward<SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK_export>(scratch_bank, file_name, root_key,
                                                                use_loop, first, second);
}
SORCOM_API int16_t SORCOMLOADSAMPLEFILE(int16_t synth, const char* file_name, int16_t root_key,
                                        int16_t ignored, int16_t use_loop, int16_t program,
                                        uint32_t* sample_numbers, uint32_t* keymap_numbers) {
  return Forward<SORCOMLOADSAMPLEFILE_export>(synth, file_name, root_key, ignored, use_loop,
                                              program, sample_numbers, keymap_numbers);
}
SORCOM_API int16_t SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(int16_t scratch_bank,
                                                             const char* file_name) {
  return Forward<SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK_export>(scratch_bank, file_name);
}
SORCOM_API int16_t SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(int16_t scratch_bank,
                                                           const char* file_name, int16_t flag) {
  return Forward<SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE_export>(scratch_bank, file_name, flag);
}
SORCOM_API int16_t SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(int16_t synth, const char* file_name,
                                                         int16_t flag) {
  return Forward<SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE_export>(synth, file_name, flag);
}
SORCOM_API int16_t SORCOMOPENKZDATABASEINTOSCRATCHBANK(int16_t scratch_bank, void* database) {
  return Forward<SORCOMOPENKZDATABASEINTOSCRATCHBANK_export>(scratch_bank, database);
}
SORCOM_API int16_t SORCOMOPENKZDATABASEINTOSYNTHBANK(int16_t synth, void* database) {
  return Forward<SORCOMOPENKZDATABASEINTOSYNTHBANK_export>(synth, database);
}
SORCOM_API int16_t SORCOMSAVESCRATCHBANKTOKZDATABASE(int16_t scratch_bank, void* database) {
  return Forward<SORCOMSAVESCRATCHBANKTOKZDATABASE_export>(scratch_bank, database);
}
SORCOM_API int16_t SORCOMSAVESYNTHBANKTOKZDATABASE(int16_t synth, void* database) {
  return Forward<SORCOMSAVESYNTHBANKTOKZDATABASE_export>(synth, database);
}
SORCOM_API void SORCOMRESETSYNTH(int16_t synth) { Forward<SORCOMRESETSYNTH_export>(synth); }
SORCOM_API int16_t SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(int16_t synth, const char* file_name) {
  return Forward<SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK_export>(synth, file_name);
}
SORCOM_API void SORCOMGETALLDATABASEINFO(int16_t synth) {
  Forward<SORCOMGETALLDATABASEINFO_export>(synth);
}
SORCOM_API int16_t SORCOMSYNCSYNTHBANKDATA(int16_t synth) {
  return Forward<SORCOMSYNCSYNTHBANKDATA_export>(synth);
}
SORCOM_API int16_t SORCOMCREATESYXFILEOFCURRENTBANK(int16_t synth, const char* file_name) {
  return Forward<SORCOMCREATESYXFILEOFCURRENTBANK_export>(synth, file_name);
}
SORCOM_API int16_t SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH(int16_t synth, int16_t scratch,
                                                               int16_t program,
                                                               const uint8_t* record,
                                                               int16_t length) {
  return Forward<SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH_export>(synth, scratch, program,
                                                                     record, length);
}
SORCOM_API uint16_t SorcomRegisterWindowMessage(const char* name) {
  return Forward<SorcomRegisterWindowMessage_export>(name);
}
SORCOM_API int SorcomVirtualClearDevices(void) {
  return Forward<SorcomVirtualClearDevices_export>();
}
SORCOM_API int SorcomVirtualAddSynth(void) { return Forward<SorcomVirtualAddSynth_export>(); }
SORCOM_API int SorcomVirtualAddOutput(const char* name, int synth, int port, uint16_t open_error) {
  return Forward<SorcomVirtualAddOutput_export>(name, synth, port, open_error);
}
SORCOM_API int SorcomVirtualAddInput(const char* name, int synth, uint16_t open_error) {
  return Forward<SorcomVirtualAddInput_export>(name, synth, open_error);
}
SORCOM_API int SorcomVirtualSetDriverKnowsVolume(int synth, int knows) {
  return Forward<SorcomVirtualSetDriverKnowsVolume_export>(synth, knows);
}
SORCOM_API int SorcomEmuSetVersion(int synth, const uint8_t* version) {
  return Forward<SorcomEmuSetVersion_export>(synth, version);
}
SORCOM_API int SorcomEmuSetConfiguration(int synth, uint32_t first, uint32_t second) {
  return Forward<SorcomEmuSetConfiguration_export>(synth, first, second);
}
SORCOM_API int SorcomEmuSetMemorySizes(int synth, uint32_t patch_bytes, uint32_t sample_bytes) {
  return Forward<SorcomEmuSetMemorySizes_export>(synth, patch_bytes, sample_bytes);
}
SORCOM_API int SorcomEmuSetReplyDelay(int synth, uint32_t milliseconds) {
  return Forward<SorcomEmuSetReplyDelay_export>(synth, milliseconds);
}
SORCOM_API int SorcomEmuSetFault(int synth, int fault) {
  return Forward<SorcomEmuSetFault_export>(synth, fault);
}
SORCOM_API int SorcomEmuPutItem(int synth, const uint8_t* record, size_t size, int rom) {
  return Forward<SorcomEmuPutItem_export>(synth, record, size, rom);
}
SORCOM_API int SorcomEmuLoadDefaultRom(int synth) {
  return Forward<SorcomEmuLoadDefaultRom_export>(synth);
}
SORCOM_API int SorcomEmuClearMemory(int synth) {
  return Forward<SorcomEmuClearMemory_export>(synth);
}
SORCOM_API int SorcomEmuGetMasterVolume(int synth) {
  return Forward<SorcomEmuGetMasterVolume_export>(synth);
}
SORCOM_API size_t SorcomEmuGetLog(int synth, uint8_t* buffer, size_t capacity) {
  return Forward<SorcomEmuGetLog_export>(synth, buffer, capacity);
}
SORCOM_API int SorcomEmuClearLog(int synth) { return Forward<SorcomEmuClearLog_export>(synth); }
SORCOM_API int SorcomEmuGetViolationCount(int synth) {
  return Forward<SorcomEmuGetViolationCount_export>(synth);
}
SORCOM_API size_t SorcomEmuGetViolations(int synth, char* buffer, size_t capacity) {
  return Forward<SorcomEmuGetViolations_export>(synth, buffer, capacity);
}
SORCOM_API int SorcomEmuClearViolations(int synth) {
  return Forward<SorcomEmuClearViolations_export>(synth);
}
SORCOM_API int SorcomEmuReceive(int synth, int port, const uint8_t* data, size_t size) {
  return Forward<SorcomEmuReceive_export>(synth, port, data, size);
}
SORCOM_API int SorcomEmuFailNextExchange(int synth, int command, int kind, int number, int fault) {
  return Forward<SorcomEmuFailNextExchange_export>(synth, command, kind, number, fault);
}
SORCOM_API int SorcomEmuRefusePuts(int synth, int count, int kind) {
  return Forward<SorcomEmuRefusePuts_export>(synth, count, kind);
}
SORCOM_API int SorcomEmuSetFreeMemory(int synth, uint32_t free_patch, uint32_t free_sample) {
  return Forward<SorcomEmuSetFreeMemory_export>(synth, free_patch, free_sample);
}
SORCOM_API int SorcomEmuChangeAfterQuery(int synth, int kind, int number, const uint8_t* record,
                                         size_t size) {
  return Forward<SorcomEmuChangeAfterQuery_export>(synth, kind, number, record, size);
}
SORCOM_API int SorcomEmuRefuseNextDownload(int synth) {
  return Forward<SorcomEmuRefuseNextDownload_export>(synth);
}
SORCOM_API int SorcomEmuCutNextDownload(int synth, uint32_t after_bytes) {
  return Forward<SorcomEmuCutNextDownload_export>(synth, after_bytes);
}
SORCOM_API int64_t SorcomEmuGetSampleData(int synth, uint16_t number, uint8_t* buffer,
                                          size_t capacity) {
  return Forward<SorcomEmuGetSampleData_export>(synth, number, buffer, capacity);
}
SORCOM_API void SorcomVirtualSetWirePacing(int on) {
  Forward<SorcomVirtualSetWirePacing_export>(on);
}
SORCOM_API int SorcomEmuSaveState(int synth, const char* path) {
  return Forward<SorcomEmuSaveState_export>(synth, path);
}
SORCOM_API int SorcomEmuLoadState(int synth, const char* path) {
  return Forward<SorcomEmuLoadState_export>(synth, path);
}
SORCOM_API int SorcomSelectMidiBackend(const char* name) {
  return Forward<SorcomSelectMidiBackend_export>(name);
}
SORCOM_API int SorcomVirtualPlayInput(uint16_t device, const uint8_t* bytes, size_t size) {
  return Forward<SorcomVirtualPlayInput_export>(device, bytes, size);
}

SORCOM_API uint16_t SorcomCreateWindow(SorcomWindowProc proc, void* user) {
  return ClientCreateWindow(proc, user);
}
SORCOM_API void SorcomDestroyWindow(uint16_t window) { ClientDestroyWindow(window); }
SORCOM_API void SorcomSetMessagePump(SorcomMessagePump pump, void* user) {
  ClientSetMessagePump(pump, user);
}
SORCOM_API void SorcomSetMessageBoxHandler(SorcomMessageBoxHandler handler, void* user) {
  ClientSetMessageBoxHandler(handler, user);
}
SORCOM_API void SorcomSetOpenFileHandler(SorcomOpenFileHandler handler, void* user) {
  ClientSetOpenFileHandler(handler, user);
}
SORCOM_API int SorcomAttachClient(void) { return ClientAttach(true); }
SORCOM_API int SorcomDetachClient(void) { return ClientAttach(false); }

}  // extern "C"
