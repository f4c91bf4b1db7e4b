/*
 * SORCOM emulator interface: the virtual MIDI devices of the default backend and the
 * emulated synths wired to them, as a client may set them up and look at them.
 *
 *  - The device set: by default the library sees one emulated synth, with outputs
 *    "DMQ Pro Main Synth Out 1" and "DMQ Pro Daughter Synth Out 1" and input
 *    "DMQ Pro Main Synth In 1", whose ROM holds the default bank. A host may replace that
 *    set (synths, outputs, inputs) before the first synth scan, which fixes it.
 *  - Each emulated synth: its version, configuration, memory sizes and reply delay, its
 *    RAM (cleared, or saved to a state file and loaded back), the log of the messages it
 *    received, the messages it refused as not allowed by its protocol, and the sample
 *    bytes a download left in its memory.
 *  - Wire pacing: the virtual devices at the speed of a MIDI cable.
 *
 * While another MIDI backend is in use (host.h, SorcomSelectMidiBackend) there are no
 * emulated synths: every function answers as it does for an unknown synth, and
 * SorcomVirtualSetWirePacing does nothing. All functions may be called from any thread;
 * they take the library lock.
 */
#ifndef SORCOM_EMULATOR_H
#define SORCOM_EMULATOR_H

#include <stddef.h>
#include <stdint.h>

#include "sorcom/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The device set ---- */

/* Empties the device set (no devices, no synths). Returns 0, or -1 once the synth scan
 * has run (the device set is then fixed). */
SORCOM_API int SorcomVirtualClearDevices(void);
/* Adds an emulated synth; returns its id (0, 1, ...) or -1. Its ROM holds nothing until
 * SorcomEmuLoadDefaultRom. */
SORCOM_API int SorcomVirtualAddSynth(void);
/* Port kinds of a virtual device. */
#define SORCOM_VPORT_NONE 0     /* a stray device, wired to nothing */
#define SORCOM_VPORT_MAIN 1     /* a synth's main output, or its input */
#define SORCOM_VPORT_DAUGHTER 2 /* a synth's daughterboard output */
/* Adds an output device with a product name, wired to an emulated synth's port (synth -1
 * and SORCOM_VPORT_NONE for a stray device). A nonzero `open_error` makes every open of
 * the device fail with that platform error code. Returns the device number or -1. */
SORCOM_API int SorcomVirtualAddOutput(const char* name, int synth, int port, uint16_t open_error);
/* Adds an input device wired to a synth (its replies arrive there), or stray (-1). */
SORCOM_API int SorcomVirtualAddInput(const char* name, int synth, uint16_t open_error);
/* Makes a synth's input ignore the driver's private volume command, as a driver of
 * another make would. */
SORCOM_API int SorcomVirtualSetDriverKnowsVolume(int synth, int knows);

/* Wire pacing of the virtual devices (off at start): with it on, a transmission of n
 * bytes takes n * 320 microseconds (31,250 baud) before the synth sees it, and a reply of
 * m bytes takes m * 320 microseconds more to arrive, one reply after the other. */
SORCOM_API void SorcomVirtualSetWirePacing(int on);

/* ---- An emulated synth's settings and memory ---- */

/* Each returns 0, or -1 for an unknown synth. */
SORCOM_API int SorcomEmuSetVersion(int synth, const uint8_t version[6]);
SORCOM_API int SorcomEmuSetConfiguration(int synth, uint32_t first, uint32_t second);
SORCOM_API int SorcomEmuSetMemorySizes(int synth, uint32_t patch_bytes, uint32_t sample_bytes);
SORCOM_API int SorcomEmuSetReplyDelay(int synth, uint32_t milliseconds);
/* Puts the default bank (the items that ROM.SBF describes) into the synth's ROM. The
 * synth of the default device set holds it from the start; synths a host adds hold
 * nothing until this is called. */
SORCOM_API int SorcomEmuLoadDefaultRom(int synth);
/* Empties the synth's RAM (its items, aliases and sample memory), as the clear-memory
 * message does on any model; ROM stays. */
SORCOM_API int SorcomEmuClearMemory(int synth);
/* The master volume byte as the driver sees it; -1 for an unknown synth. */
SORCOM_API int SorcomEmuGetMasterVolume(int synth);

/* The bytes a complete download left in sample memory under a sample-header number:
 * writes at most `capacity` of them and returns their count; -1 for an unknown synth or
 * when the synth holds no sample under that number. */
SORCOM_API int64_t SorcomEmuGetSampleData(int synth, uint16_t number, uint8_t* buffer,
                                          size_t capacity);

/* An emulated synth's whole state (the items, aliases and sample memory of its RAM; its
 * version, configuration, memory sizes and master volume) saved to a file and loaded back,
 * so a synth keeps its memory between runs. The file is replaced as every file the
 * library writes: through a temporary file in the same directory renamed into place (a
 * link is followed and stays, a read-only file is refused, the mode is kept). A load takes a file
 * only when it is whole and undamaged (sizes, records and checksum checked), otherwise the synth
 * stays as it was. 0 on success; -1 for an unknown synth, a null path, a file error or a damaged
 * file. ROM items are not part of the state. */
SORCOM_API int SorcomEmuSaveState(int synth, const char* path);
SORCOM_API int SorcomEmuLoadState(int synth, const char* path);

/* ---- What an emulated synth received ---- */

/* The log of the messages the synth received, in order: the latest 16384 of them, within
 * 4 MiB (older ones make room). Each entry is written as a port byte (1 main, 2
 * daughterboard), a kind byte (0 short, 1 SysEx), a 32-bit little-endian length, then the
 * message bytes; a message longer than 256 KiB (a long sample download) keeps its start
 * and its last 17 bytes. Returns the bytes the whole log needs; writes at most `capacity`
 * bytes (entries that do not fit whole are left out). */
SORCOM_API size_t SorcomEmuGetLog(int synth, uint8_t* buffer, size_t capacity);
SORCOM_API int SorcomEmuClearLog(int synth);

/* The emulated synth is strict: a message its protocol does not allow (a selector of the
 * wrong size for its command and kind, nonzero reserved or padding bytes, a put whose data
 * length disagrees with what it carries, data on a report, a channel-message data byte
 * of 0x80 or more, an unknown command, a download whose bytes disagree with its
 * announced length, ...) is not obeyed and counts as a protocol violation.
 * The count, or -1 for an unknown synth. */
SORCOM_API int SorcomEmuGetViolationCount(int synth);
/* The descriptions of the first 64 violations, each ended by a newline, as a
 * NUL-terminated text cut to `capacity` bytes. Returns the length of the whole text
 * (without the NUL); 0 for an unknown synth. */
SORCOM_API size_t SorcomEmuGetViolations(int synth, char* buffer, size_t capacity);
/* Forgets the synth's violations. 0, or -1 for an unknown synth. */
SORCOM_API int SorcomEmuClearViolations(int synth);

#ifdef __cplusplus
}
#endif

#endif /* SORCOM_EMULATOR_H */
