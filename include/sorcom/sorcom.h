/*
 * SORCOM: the communications library for the wavetable synths of the sound card.
 *
 * Every export keeps the 16-bit integer widths of the original interface. The first
 * argument of nearly every export is a synth index (0 to the synth count - 1) or a
 * scratch bank index (0). An export that returns a result code answers a bad synth
 * index with SORCOM_ERR_BAD_SYNTH and a bad scratch bank index with
 * SORCOM_ERR_BAD_SCRATCH_BANK; a query answers 0; an export without a result does
 * nothing. Strings are NUL-terminated; the library never keeps a caller's pointer.
 *
 * Exports may be called from any thread: calls run one at a time, as on the original
 * system (see host.h for the windows, prompts and devices a host provides).
 *
 * While a sample download streams into a synth, that synth takes nothing else: an export
 * that would exchange with it, called meanwhile (from the message pump or a notification
 * of the running operation, or by another client), fails at once and changes nothing:
 * SORCOM_ERR_NOT_ACCEPTED, SORCOM_ERR_DOWNLOAD_FAILED for SENDWAVTOSAMPLESLOT and
 * LOADSAMPLEFILE, 0 for SYNCSYNTHBANKDATA, nothing for RESETSYNTH and GETALLDATABASEINFO.
 * The two downloads are the exception for another client: its SENDWAVTOSAMPLESLOT or
 * LOADSAMPLEFILE waits for the busy flag (and for the running sample's header) instead,
 * so two programs' downloads go in one after the other, each whole.
 * A halt or close meanwhile closes that synth's ports once the stream has ended.
 */
#ifndef SORCOM_SORCOM_H
#define SORCOM_SORCOM_H

#include <stdint.h>

#include "sorcom/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ---- */
#define SORCOM_OK 0
#define SORCOM_ERR_NO_FREE_NUMBER 5     /* no unused sample-header or keymap number */
#define SORCOM_ERR_NO_SAMPLE_RECORD 6   /* no downloaded sample under that number */
#define SORCOM_ERR_DOWNLOAD_FAILED 8    /* sample data could not be downloaded */
#define SORCOM_ERR_SAMPLE_HEADER_SEND 9 /* a sample-header record could not be sent */
#define SORCOM_ERR_NO_FREE_KEYMAP 10    /* no unused keymap number in the synth */
#define SORCOM_ERR_KEYMAP_SEND 12       /* a keymap could not be sent */
#define SORCOM_ERR_PROGRAM_SEND 13      /* a program could not be sent or stored */
#define SORCOM_ERR_BANK_WRITE 112       /* the bank file could not be written */
#define SORCOM_ERR_BAD_SYNTH 114        /* synth index out of range */
#define SORCOM_ERR_BAD_SCRATCH_BANK 115 /* scratch bank index out of range */
#define SORCOM_ERR_BANK_MISSING 116     /* the bank file does not exist */
#define SORCOM_ERR_NOT_BANK_FILE 117    /* the file is not a bank file */
#define SORCOM_ERR_BANK_RECORD 118      /* a record of the bank file could not be read */
#define SORCOM_ERR_NO_PROGRAM 134       /* the synth bank holds no program under that number */
#define SORCOM_ERR_NULL_BUFFER 135      /* the caller's buffer pointer is null */
#define SORCOM_ERR_NO_KEYMAP 136        /* the synth bank holds no keymap under that number */
#define SORCOM_ERR_NO_SAMPLE_HEADER \
  137                                  /* the synth bank holds no sample header under that number */
#define SORCOM_ERR_NOT_ACCEPTED 138    /* the synth did not accept the item that was sent */
#define SORCOM_ERR_NO_PATCH_MEMORY 139 /* not enough free patch memory for the item */
#define SORCOM_ERR_SAMPLE_DOWNLOADS 140 /* completed, but at least one sample download failed */

/* The platform's 50-byte MIDI output capabilities record (little-endian): manufacturer
 * id u16, product id u16, driver version u16, product name char[32], technology u16,
 * voices u16, notes u16, channel mask u16, support u32. */
#define SORCOM_MIDI_OUT_CAPS_SIZE 50

/* The six bytes of a synth's version report, returned by value. */
typedef struct SorcomVersionInfo {
  uint8_t bytes[6];
} SorcomVersionInfo;

/* ---- Library frame ---- */
SORCOM_API int16_t SORCOMSETOWNER(int16_t owner, uint16_t owner_window);
SORCOM_API int16_t SORCOMGETOWNER(void);
SORCOM_API uint16_t SORCOMGETOWNERWINDOW(void);
SORCOM_API int16_t SORCOMGETREFERENCECOUNT(void);

/* ---- Synth connection ---- */
SORCOM_API int16_t SORCOMINITIALIZE(void);
SORCOM_API uint16_t SORCOMGETSORVELLOSYNTHCOUNT(void);
SORCOM_API void SORCOMGETSYNTHNAME(int16_t synth, char* buffer /* >= 16 chars */);
SORCOM_API int16_t SORCOMGETCURRENTBANKNAME(int16_t synth, char* buffer, int16_t size);
SORCOM_API int16_t SORCOMHALTALLPROCESSES(void);
SORCOM_API uint16_t SORCOMGETSORVELLOSYNTHOUTPUTCAPS(int16_t synth, uint8_t* caps);
SORCOM_API uint16_t SORCOMINITIALIZESYNTH(int16_t synth, int16_t unused1, int16_t unused2);
SORCOM_API int16_t SORCOMISSYNTHINITIALIZED(int16_t synth);
SORCOM_API uint16_t SORCOMOPENSYNTH(int16_t synth);
SORCOM_API void SORCOMCLOSESYNTH(int16_t synth);

/* ---- Synth reports ---- */
SORCOM_API SorcomVersionInfo SORCOMREPORTVERSIONINFO(int16_t synth);
SORCOM_API int16_t SORCOMREPORTCONFIGURATION(int16_t synth, uint32_t* first, uint32_t* second);
SORCOM_API int16_t SORCOMREPORTFREEMEMORY(int16_t synth, uint32_t* free_patch,
                                          uint32_t* free_sample);

/* ---- Synth controls ---- */
SORCOM_API void SORCOMSETSYNTHVOLUME(int16_t synth, int16_t volume);
SORCOM_API int16_t SORCOMGETSYNTHVOLUME(int16_t synth);
SORCOM_API void SORCOMSETTUNING(int16_t synth, int16_t channel, int16_t cents);
SORCOM_API int16_t SORCOMGETTUNING(int16_t synth, int16_t channel);
SORCOM_API void SORCOMSENDPROGRAMCHANGE(int16_t synth, int16_t channel, int16_t program);
SORCOM_API void SORCOMSETREVERBLEVEL(int16_t synth, int16_t channel, int16_t level);
SORCOM_API void SORCOMSETREVERBPRESET(int16_t synth, int16_t preset);
SORCOM_API int16_t SORCOMGETREVERBPRESET(int16_t synth);
SORCOM_API void SORCOMSETCHORUSLEVEL(int16_t synth, int16_t channel, int16_t level);
SORCOM_API void SORCOMSETCHORUSPRESET(int16_t synth, int16_t preset);
SORCOM_API int16_t SORCOMGETCHORUSPRESET(int16_t synth);
SORCOM_API void SORCOMSETDAUGHTERBOARDFXPRESET(int16_t synth, int16_t preset);
SORCOM_API void SORCOMSETDAUGHTERBOARDREVERBLEVEL(int16_t synth, int16_t level);
SORCOM_API void SORCOMSETDAUGHTERBOARDREVERBPRESET(int16_t synth, int16_t preset);
SORCOM_API int16_t SORCOMGETDAUGHTERBOARDREVERBPRESET(int16_t synth);
SORCOM_API void SORCOMSETDAUGHTERBOARDCHORUSLEVEL(int16_t synth, int16_t level);
SORCOM_API void SORCOMSETDAUGHTERBOARDCHORUSPRESET(int16_t synth, int16_t preset);
SORCOM_API int16_t SORCOMGETDAUGHTERBOARDCHORUSPRESET(int16_t synth);
SORCOM_API int16_t SORCOMSELECTAUDITIONINPUT(int16_t device);
SORCOM_API void SORCOMSELECTAUDITIONOUTPUT(int16_t synth);
SORCOM_API int16_t SORCOMENABLEAUDITION(int16_t on);
SORCOM_API int16_t SORCOMSETRECHANNELIZECHANNEL(int16_t channel);

/* ---- Synth-side items ----
 * Single items of a synth. The size and get exports answer from the synth bank (the
 * library's mirror of the synth) without an exchange; the set exports send the record to
 * the synth and file it in the synth bank only once the synth accepted it; the sample
 * name and program list ask the synth itself. None of them uses the busy flag.
 * Records are item records: kind, reserved byte, item number, data length, 16-byte
 * name (22 bytes), then the data; a record is data length + 22 bytes long. */
SORCOM_API int16_t SORCOMGETSIZEOFPROGRAMINSYNTH(int16_t synth, int16_t number);
SORCOM_API int16_t SORCOMGETSIZEOFKEYMAPINSYNTH(int16_t synth, int16_t number);
SORCOM_API int16_t SORCOMGETSIZEOFSAMPLEHDRINSYNTH(int16_t synth, int16_t number);
/* Copy the synth bank's record (its size export's bytes) into the buffer: 0, or
 * SORCOM_ERR_BAD_SYNTH, SORCOM_ERR_NULL_BUFFER, then SORCOM_ERR_NO_PROGRAM /
 * SORCOM_ERR_NO_KEYMAP / SORCOM_ERR_NO_SAMPLE_HEADER for an empty slot. */
SORCOM_API int16_t SORCOMGETPROGRAMFROMSYNTH(int16_t synth, uint8_t* buffer, int16_t number);
SORCOM_API int16_t SORCOMGETKEYMAPFROMSYNTH(int16_t synth, uint8_t* buffer, int16_t number);
SORCOM_API int16_t SORCOMGETSAMPLEHDRFROMSYNTH(int16_t synth, uint8_t* buffer, int16_t number);
/* Store `size` bytes of `record` (of the table's own kind) as item `number` in the synth
 * and the synth bank: 0 (also when the synth already holds the same item, which is then
 * not sent again), SORCOM_ERR_BAD_SYNTH, SORCOM_ERR_NULL_BUFFER for a null record,
 * SORCOM_ERR_NOT_ACCEPTED (the synth refused it, or the record was refused without
 * sending: size below 22 or below its data length + 22, too long for one message, of
 * another kind, or a number outside the table; the synth bank keeps its old item) or
 * SORCOM_ERR_NO_PATCH_MEMORY. Exactly data length + 22 bytes are sent and stored. */
SORCOM_API int16_t SORCOMSETPROGRAMINSYNTH(int16_t synth, const uint8_t* record, int16_t number,
                                           int16_t size);
SORCOM_API int16_t SORCOMSETKEYMAPINSYNTH(int16_t synth, const uint8_t* record, int16_t number,
                                          int16_t size);
SORCOM_API int16_t SORCOMSETSAMPLEHDRINSYNTH(int16_t synth, const uint8_t* record, int16_t number,
                                             int16_t size);
/* The synth's name of a sample header (at most 16 characters and a terminator, so the
 * buffer holds at least 17); the buffer is left as it was when the synth has no such
 * header, does not answer, or the buffer is null. */
SORCOM_API void SORCOMGETSAMPLENAME(int16_t synth, int16_t number, char* buffer);
/* Fetches the program from the synth; writes nothing to the buffer; always 0. */
SORCOM_API int16_t SORCOMGETLISTOFSAMPLES(int16_t synth, int16_t program, uint8_t* buffer);

/* ---- Bank items ----
 * Items of a synth bank (first argument a synth index; the exports change the synth first
 * and record every change in the synth's "Dirty" key) or of the scratch bank (index 0;
 * changes count in its change counter). Slots: programs and keymaps 0-511, sample headers
 * 0-1023; a slot or number outside its table is empty or not found, and nothing changes.
 * Insert exports read the 22-byte header of the record first and then exactly data
 * length + 22 bytes (an alias record: 6 bytes {5, 0, alias, target}); a null record gives
 * SORCOM_ERR_NULL_BUFFER. Change counts stop at the ends of their 16-bit range. */
SORCOM_API int16_t SORCOMISSAMPLEDIRTY(int16_t synth, int16_t number);
SORCOM_API int16_t SORCOMISPROGRAMDIRTY(int16_t synth, int16_t number);
SORCOM_API int16_t SORCOMISKEYMAPDIRTY(int16_t synth, int16_t number);

/* Write the hint when it is free, else the first free keymap slot from 130 (sample-header
 * slot from 330, below the sample-header limit), or -1, and answer 0; a bad index answers
 * its code and a null out pointer SORCOM_ERR_NULL_BUFFER, writing nothing. */
SORCOM_API int16_t SORCOMFINDUNUSEDKEYMAPSLOTINSYNTHBANK(int16_t synth, int16_t hint,
                                                         int16_t* slot);
SORCOM_API int16_t SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(int16_t bank, int16_t hint,
                                                           int16_t* slot);
SORCOM_API int16_t SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK(int16_t synth, int16_t hint,
                                                         int16_t* slot);
SORCOM_API int16_t SORCOMFINDUNUSEDSAMPLESLOTINSCRATCHBANK(int16_t bank, int16_t hint,
                                                           int16_t* slot);

/* Block size of the record in the slot; 0 for an empty slot or a bad index. */
SORCOM_API int16_t SORCOMGETSIZEOFPROGRAMINSYNTHBANK(int16_t synth, int16_t slot);
SORCOM_API int16_t SORCOMGETSIZEOFKEYMAPINSYNTHBANK(int16_t synth, int16_t slot);
SORCOM_API int16_t SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(int16_t synth, int16_t slot);
SORCOM_API int16_t SORCOMGETSIZEOFPROGRAMINSCRATCHBANK(int16_t bank, int16_t slot);
SORCOM_API int16_t SORCOMGETSIZEOFKEYMAPINSCRATCHBANK(int16_t bank, int16_t slot);
SORCOM_API int16_t SORCOMGETSIZEOFSAMPLEHDRINSCRATCHBANK(int16_t bank, int16_t slot);

/* Copy the whole record (its size export's bytes) into the buffer: 1, or 0 for a bad
 * index, an empty slot or a null buffer. */
SORCOM_API int16_t SORCOMGETPROGRAMINSYNTHBANK(int16_t synth, uint8_t* buffer, int16_t slot);
SORCOM_API int16_t SORCOMGETKEYMAPINSYNTHBANK(int16_t synth, uint8_t* buffer, int16_t slot);
SORCOM_API int16_t SORCOMGETSAMPLEHDRINSYNTHBANK(int16_t synth, uint8_t* buffer, int16_t slot);
SORCOM_API int16_t SORCOMGETPROGRAMINSCRATCHBANK(int16_t bank, uint8_t* buffer, int16_t slot);
SORCOM_API int16_t SORCOMGETKEYMAPINSCRATCHBANK(int16_t bank, uint8_t* buffer, int16_t slot);
SORCOM_API int16_t SORCOMGETSAMPLEHDRINSCRATCHBANK(int16_t bank, uint8_t* buffer, int16_t slot);

/* Deletes: 0, or the bad-index code. A sample header goes only when no keymap plays it,
 * directly or through an alias of it, and only when it is external or an alias; its
 * sample data goes when nothing plays that data any more. Deleting a sample header counts
 * as one change when it removed anything. */
SORCOM_API int16_t SORCOMDELETEPROGRAMINSYNTHBANK(int16_t synth, int16_t slot);
SORCOM_API int16_t SORCOMDELETEKEYMAPINSYNTHBANK(int16_t synth, int16_t slot);
SORCOM_API int16_t SORCOMDELETESAMPLEHDRINSYNTHBANK(int16_t synth, int16_t number);
SORCOM_API int16_t SORCOMDELETEPROGRAMINSCRATCHBANK(int16_t bank, int16_t slot);
SORCOM_API int16_t SORCOMDELETEKEYMAPINSCRATCHBANK(int16_t bank, int16_t slot);
SORCOM_API int16_t SORCOMDELETESAMPLEHDRINSCRATCHBANK(int16_t bank, int16_t number);
SORCOM_API int16_t SORCOMDELETESAMPLEINSYNTHBANK(int16_t synth, int16_t number);
SORCOM_API int16_t SORCOMDELETESAMPLEINSCRATCHBANK(int16_t bank, int16_t number);

/* Inserts: 0, the bad-index code, SORCOM_ERR_NULL_BUFFER, SORCOM_ERR_NO_PATCH_MEMORY (synth
 * bank: free patch memory not above the record size) or SORCOM_ERR_NOT_ACCEPTED (the synth
 * refused it, or the record was refused without sending: another kind than the table's,
 * longer than one message or a bank block can hold, a slot outside the table, a full
 * alias table). An alias for a number that already has one replaces it in place. */
SORCOM_API int16_t SORCOMINSERTPROGRAMINSYNTHBANK(int16_t synth, const uint8_t* record,
                                                  int16_t slot);
SORCOM_API int16_t SORCOMINSERTKEYMAPINSYNTHBANK(int16_t synth, const uint8_t* record,
                                                 int16_t slot);
SORCOM_API int16_t SORCOMINSERTSAMPLEHDRINSYNTHBANK(int16_t synth, const uint8_t* record,
                                                    int16_t slot);
SORCOM_API int16_t SORCOMINSERTALIASINSYNTHBANK(int16_t synth, const uint8_t* alias_record);
SORCOM_API int16_t SORCOMINSERTPROGRAMINSCRATCHBANK(int16_t bank, const uint8_t* record,
                                                    int16_t slot);
SORCOM_API int16_t SORCOMINSERTKEYMAPINSCRATCHBANK(int16_t bank, const uint8_t* record,
                                                   int16_t slot);
SORCOM_API int16_t SORCOMINSERTSAMPLEHDRINSCRATCHBANK(int16_t bank, const uint8_t* record,
                                                      int16_t slot);
SORCOM_API int16_t SORCOMINSERTALIASINSCRATCHBANK(int16_t bank, const uint8_t* alias_record);

SORCOM_API void SORCOMRESETSCRATCHBANK(int16_t bank);

/* Counts of occupied slots; the synth-bank ones answer 0 while the busy flag is set. */
SORCOM_API int16_t SORCOMGETNUMBEROFPROGRAMSINSYNTH(int16_t synth);
SORCOM_API int16_t SORCOMGETNUMBEROFKEYMAPSINSYNTH(int16_t synth);
SORCOM_API int16_t SORCOMGETNUMBEROFSAMPLESINSYNTH(int16_t synth);
SORCOM_API int16_t SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(int16_t bank);
SORCOM_API int16_t SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(int16_t bank);
SORCOM_API int16_t SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(int16_t bank);

/* Names lists: one 18-byte entry (item number u16, the 16 name bytes) per occupied slot,
 * in slot order; answers the entries written. The buffer must hold 18 bytes times the
 * matching count export: the library cannot know its size and writes at most that many
 * entries. A null buffer gives 0; the synth-bank ones give 0 while the busy flag is set. */
SORCOM_API int16_t SORCOMGETPROGRAMNAMESANDIDSINSYNTH(int16_t synth, uint8_t* buffer);
SORCOM_API int16_t SORCOMGETKEYMAPNAMESANDIDSINSYNTH(int16_t synth, uint8_t* buffer);
SORCOM_API int16_t SORCOMGETSAMPLENAMESANDIDSINSYNTH(int16_t synth, uint8_t* buffer);
SORCOM_API int16_t SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK(int16_t bank, uint8_t* buffer);
SORCOM_API int16_t SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK(int16_t bank, uint8_t* buffer);
SORCOM_API int16_t SORCOMGETSAMPLENAMESANDIDSINSCRATCHBANK(int16_t bank, uint8_t* buffer);

SORCOM_API int16_t SORCOMISSYNTHBANKDIRTY(int16_t synth);
SORCOM_API int16_t SORCOMISSCRATCHBANKDIRTY(int16_t bank);
/* An edit and its inverse were made: the change count goes down by 2. */
SORCOM_API void SORCOMUNDOACTIONWASPERFORMED(int16_t synth);
SORCOM_API void SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK(int16_t bank);

/* 1 when the number, alias resolved, has sample data from a WAV file; 0 otherwise or for
 * a bad index. */
SORCOM_API int16_t SORCOMISSAMPLEEXTERNALINSYNTH(int16_t synth, int16_t number);
SORCOM_API int16_t SORCOMISSAMPLEEXTERNALINSCRATCHBANK(int16_t bank, int16_t number);
/* 1 and the target through `target` (when non-null) when the number is an alias; 0 and
 * nothing written otherwise or for a bad index. */
SORCOM_API int16_t SORCOMISSAMPLEANALIASINSYNTH(int16_t synth, int16_t number, int16_t* target);
SORCOM_API int16_t SORCOMISSAMPLEANALIASINSCRATCHBANK(int16_t bank, int16_t number,
                                                      int16_t* target);

/* How many keymap entries play the header itself (HDR), or its sample data directly or
 * through aliases; 0 for a bad index. */
SORCOM_API int16_t SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK(int16_t synth, int16_t number);
SORCOM_API int16_t SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK(int16_t bank, int16_t number);
SORCOM_API int16_t SORCOMGETSAMPLEUSAGECOUNTINSYNTHBANK(int16_t synth, int16_t number);
SORCOM_API int16_t SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK(int16_t bank, int16_t number);

/* ---- Sample information ----
 * What a bank knows of one sample-header number. A downloaded sample (the number, alias
 * resolved, has a sample record) answers from its record; a built-in number (0-329, alias
 * resolved, no record) from the synth's ROM tables, with a resolution of 8 (a rate or size
 * of 0 means unknown); any other number answers 0. The file-name exports answer 0, 6 (no
 * downloaded sample), 135 (null buffer) or 114 / 115; they copy at most size - 1
 * characters, terminate the name and zero the rest of the buffer; a size of 0 or less
 * writes nothing. */
SORCOM_API int16_t SORCOMGETSAMPLEFILENAMEINSYNTH(int16_t synth, int16_t number, char* buffer,
                                                  int16_t size);
SORCOM_API int16_t SORCOMGETSAMPLEFILENAMEINSCRATCHBANK(int16_t scratch, int16_t number,
                                                        char* buffer, int16_t size);
SORCOM_API uint32_t SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(int16_t synth, int16_t number);
SORCOM_API uint32_t SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK(int16_t scratch, int16_t number);
SORCOM_API uint8_t SORCOMGETRESOLUTIONOFSAMPLEINSYNTH(int16_t synth, int16_t number);
SORCOM_API uint8_t SORCOMGETRESOLUTIONOFSAMPLEINSCRATCHBANK(int16_t scratch, int16_t number);
SORCOM_API uint32_t SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH(int16_t synth, int16_t number);
SORCOM_API uint32_t SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSCRATCHBANK(int16_t scratch,
                                                                      int16_t number);

/* ---- Bank copies ----
 * SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK makes the scratch bank a copy of the synth bank
 * (its change counter is then 1). SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK stores a
 * program record (`length` bytes available, normally read from the synth bank) in the
 * scratch bank's program slot `slot`, with every keymap, sample header, sample record and
 * alias of the synth bank that it plays; numbers taken in the scratch bank by different
 * items move to free numbers and the references follow. Results: 0; 114; 115; 135 for a
 * null record; 13 for a record shorter than its header or its data length + 22, or a
 * slot outside 0-511; 5 when no free number was left (the scratch bank is then unchanged).
 * SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK resets the synth, makes its synth bank a copy of
 * the scratch bank and sends it (the bank send's result: 0, 138 or 140); the synth then
 * counts as changed and its "Last Bank Loaded" names the scratch bank's file. */
SORCOM_API int16_t SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK(int16_t synth, int16_t scratch);
SORCOM_API int16_t SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK(int16_t synth, int16_t scratch);
SORCOM_API int16_t SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(int16_t synth, int16_t scratch,
                                                               const uint8_t* program,
                                                               int16_t length, int16_t slot);

/* ---- Samples ----
 * Sample-header numbers: -1 means none; any other number must lie in 0 to the
 * sample-header limit - 1 (512, or 1024 once a large synth has reported its
 * configuration). */
/* Reasons of SORCOMISSAMPLEDOWNLOADABLE. */
#define SORCOM_REASON_DOWNLOADABLE 0
#define SORCOM_REASON_NO_MEMORY 2 /* not enough free sample or patch memory */
#define SORCOM_REASON_NOT_PCM 3   /* not PCM */
#define SORCOM_REASON_NOT_WAVE 6  /* the file does not open as a usable WAV file */
#define SORCOM_REASON_BAD_BITS 7  /* bits per sample other than 8 or 16 */
/* 1 when the file can be downloaded, else 0 with *reason set (114 for a bad synth index;
 * a null reason pointer is not written). */
SORCOM_API int16_t SORCOMISSAMPLEDOWNLOADABLE(int16_t synth, const char* file_name,
                                              int16_t* reason);
/* Downloads a WAV file: a one-channel file, or the first channel of a two-channel file,
 * into `first`; the second channel into `second`. Result 0, 8 or 9. */
SORCOM_API int16_t SORCOMSENDWAVTOSAMPLESLOT(int16_t synth, const char* file_name, int16_t root_key,
                                             int16_t use_loop, int16_t first, int16_t second);
/* The same for a scratch bank: nothing is sent. Result 0, or 8 for a bad number or a file
 * without a usable format (nothing is inserted then). */
SORCOM_API int16_t SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK(int16_t scratch_bank,
                                                          const char* file_name, int16_t root_key,
                                                          int16_t use_loop, int16_t first,
                                                          int16_t second);

/* ---- Loading a WAV file as a program ----
 * Program 0-127: every channel of the file is downloaded into a free sample-header number
 * (330 up), gets its sample header and a keymap over the whole keyboard (a free keymap
 * number, 130 up), and the program is made with one layer per channel. Program 128 + note:
 * the file becomes the drum kit's sample for that note; no keymap or program is made.
 * `sample_numbers` and `keymap_numbers` (may be null) receive the numbers used: the first
 * channel's in the low 16 bits, the second's in the high 16 bits. The fourth argument is
 * ignored. Results: 0; 5 no free sample-header number; 8 a download failed; 9 a sample
 * header was refused; 10 no free keymap number; 12 a keymap was refused; 13 the program
 * was refused, or a negative program number; 114 a bad synth index. */
SORCOM_API int16_t SORCOMLOADSAMPLEFILE(int16_t synth, const char* file_name, int16_t root_key,
                                        int16_t ignored, int16_t use_loop, int16_t program,
                                        uint32_t* sample_numbers, uint32_t* keymap_numbers);

/* ---- Bank files ----
 * Bank files (".sbf") hold a whole bank: its programs, keymaps, sample headers, aliases
 * and the sample records that name the WAV files behind the samples (never the sample
 * data). Names may be given in Windows form ("C:\BANKS\my.sbf"); they are found
 * without regard to case. Saves replace the file in one step: a failed save leaves the
 * old file as it was. The flag of the saves only decides two informational header
 * fields. Opening a file into the scratch bank takes its content on SORCOM_OK or
 * SORCOM_ERR_BANK_RECORD (the records before the damaged one) and clears its change
 * count; a missing file or one that is not a bank file leaves the scratch bank as it
 * was. The four database exports accept their arguments, do nothing and return 1 (0
 * for a bad index). */
SORCOM_API int16_t SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(int16_t scratch_bank,
                                                             const char* file_name);
SORCOM_API int16_t SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(int16_t scratch_bank,
                                                           const char* file_name, int16_t flag);
SORCOM_API int16_t SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(int16_t synth, const char* file_name,
                                                         int16_t flag);
SORCOM_API int16_t SORCOMOPENKZDATABASEINTOSCRATCHBANK(int16_t scratch_bank, void* database);
SORCOM_API int16_t SORCOMOPENKZDATABASEINTOSYNTHBANK(int16_t synth, void* database);
SORCOM_API int16_t SORCOMSAVESCRATCHBANKTOKZDATABASE(int16_t scratch_bank, void* database);
SORCOM_API int16_t SORCOMSAVESYNTHBANKTOKZDATABASE(int16_t synth, void* database);

/* ---- Reset and bank sync ----
 * SORCOMRESETSYNTH empties the synth's RAM and reads the default bank ROM.SBF from the
 * library's directory into the synth bank. SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK reads
 * and checks the bank file first (116, 117 or 118 leave the synth and its synth bank
 * untouched), then resets the synth and sends the bank: 0; 140 when a sample's data could
 * not be sent; 138 when the synth refused a header, keymap or program. The other two bring
 * the synth bank in line with the synth (a quick load or a full read); SYNC does so only
 * when another program announced a change, and returns 1 when it did. */
SORCOM_API void SORCOMRESETSYNTH(int16_t synth);
SORCOM_API int16_t SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(int16_t synth, const char* file_name);
SORCOM_API void SORCOMGETALLDATABASEINFO(int16_t synth);
SORCOM_API int16_t SORCOMSYNCSYNTHBANKDATA(int16_t synth);

/* ---- SYX export ----
 * Writes the synth bank as SysEx messages (sample data, sample headers, keymaps,
 * programs). 0, 114, or 112 when the file cannot be created or written (an existing file
 * of that name then stays as it was). The synth bank is not changed. */
SORCOM_API int16_t SORCOMCREATESYXFILEOFCURRENTBANK(int16_t synth, const char* file_name);

/* ---- Program to synth ----
 * Puts a program record (`length` bytes available, normally read from the scratch bank)
 * into the synth under `program`, with every keymap, sample header, alias and sample the
 * scratch bank says it plays that the synth does not already hold in the same form;
 * numbers taken in the synth by different items move to free numbers and the copies
 * follow (the scratch bank and the record are never changed). Results: 0; 5 no free
 * number in the synth; 13 a program number outside 0-511; 114; 115; 135 a null record;
 * 138 a record shorter than its header or data length + 22, or an item the synth refused;
 * 139 too little free patch memory; 140 a sample download failed (the program was still
 * sent). The busy flag is held for the whole transfer. */
SORCOM_API int16_t SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH(int16_t synth, int16_t scratch,
                                                               int16_t program,
                                                               const uint8_t* record,
                                                               int16_t length);

#ifdef __cplusplus
}
#endif

#endif /* SORCOM_SORCOM_H */
