/*
 * SORCOM host interface: what a client on Linux provides or controls in place of the
 * windowing system, the dialogs and the sound card of the original platform.
 *
 *  - Owner windows: a host creates a window handle (a nonzero 16-bit value) with a
 *    callback, and passes it to SORCOMSETOWNER. The library's notifications are sent
 *    to that callback synchronously, on the thread that is running the library call;
 *    the callback may call the library again.
 *  - Registered messages: the same name always gives the same number (names compared
 *    without regard to case), so a host learns the numbers of "Sorcom Status Message",
 *    "Sorcom Progress Message" and "Sorcom Update RAM Message" by registering them.
 *  - The message pump hook: the library calls it where it lets the client process its
 *    window messages during long operations.
 *  - Prompts: the message box and the open-file dialog go to handlers the host installs.
 *    Without one nothing is shown and the safe answer is taken (OK where OK is the only
 *    button, Cancel on a choice, no file chosen).
 *  - Clients: the process that loaded the library counts as one client; further clients
 *    attach and detach here (SORCOMGETREFERENCECOUNT reports the count).
 *  - Virtual MIDI devices: by default the library sees one emulated synth: outputs
 *    "DMQ Pro Main Synth Out 1" and "DMQ Pro Daughter Synth Out 1" and input
 *    "DMQ Pro Main Synth In 1". A host may replace that device set before the first
 *    synth scan, and reach each emulated synth.
 *  - Real MIDI ports: SorcomSelectMidiBackend (or $SORCOM_MIDI) picks ALSA raw MIDI or
 *    JACK instead; the port-name mapping file "sorcom-midi.ini" beside the library (or
 *    the file $SORCOM_MIDI_MAP names) renames their ports to the names the synth scan
 *    looks for and adds byte-stream devices (README).
 *
 * All functions may be called from any thread; they take the library lock.
 */
#ifndef SORCOM_HOST_H
#define SORCOM_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SORCOM_BUILDING_LIBRARY)
#define SORCOM_API __attribute__((visibility("default")))
#else
#define SORCOM_API
#endif

/* ---- Owner windows and registered messages ---- */

/* A window's callback: the message number, wParam and lParam as the library sends them.
 * For the status message lParam points to the NUL-terminated text, valid only during the
 * call. */
typedef intptr_t (*SorcomWindowProc)(uint16_t window, uint16_t message, uint16_t wparam,
                                     intptr_t lparam, void* user);

/* Creates a window; returns its nonzero handle, or 0 when no more can be made. */
SORCOM_API uint16_t SorcomCreateWindow(SorcomWindowProc proc, void* user);
/* Destroys a window; later messages to it are dropped. */
SORCOM_API void SorcomDestroyWindow(uint16_t window);
/* The message number of a name (0xC000 and above); the same name gives the same number. */
SORCOM_API uint16_t SorcomRegisterWindowMessage(const char* name);

/* ---- Message pump, prompts ---- */

/* Called where the library lets the client process its window messages. */
typedef void (*SorcomMessagePump)(void* user);
SORCOM_API void SorcomSetMessagePump(SorcomMessagePump pump, void* user);

/* Message box styles and answers. */
#define SORCOM_MB_OK 0x0000
#define SORCOM_MB_OKCANCEL 0x0001
#define SORCOM_MB_YESNO 0x0004
/* Icons, or-ed into the style. */
#define SORCOM_MB_ICONSTOP 0x0010 /* a failure: the bank-file write errors */
#define SORCOM_IDOK 1
#define SORCOM_IDCANCEL 2
#define SORCOM_IDYES 6
#define SORCOM_IDNO 7

/* Shows a modal message box; returns the answer (SORCOM_IDOK, ...). `help_id` is the text
 * id of the message. The library lock is released while the handler runs. */
typedef int (*SorcomMessageBoxHandler)(uint16_t owner, const char* text, const char* caption,
                                       unsigned style, unsigned help_id, void* user);
SORCOM_API void SorcomSetMessageBoxHandler(SorcomMessageBoxHandler handler, void* user);

/* The open-file dialog: fills `chosen` (capacity bytes, NUL-terminated) and returns
 * nonzero when a file was chosen. `filter` holds "description|pattern" pairs. */
typedef int (*SorcomOpenFileHandler)(uint16_t owner, const char* title, const char* filter,
                                     const char* initial_dir, const char* initial_name,
                                     char* chosen, size_t capacity, void* user);
SORCOM_API void SorcomSetOpenFileHandler(SorcomOpenFileHandler handler, void* user);

/* ---- Clients ---- */

/* Another client attaches / detaches; returns the new usage count. */
SORCOM_API int SorcomAttachClient(void);
SORCOM_API int SorcomDetachClient(void);

/* ---- Result texts ---- */

/* The text of a result code of the SORCOM... exports ("the bank file does not exist" for
 * SORCOM_ERR_BANK_MISSING, ...); "unknown result code" for any other number. The string
 * is constant and lives as long as the library. */
SORCOM_API const char* SorcomResultText(int code);

/* ---- Settings ---- */

/* Why the last settings write that failed on this thread did (sorcom.ini could not be
 * written: "PATH: the cause"), copied into `buffer` (at most capacity - 1 characters and a
 * NUL, when buffer is not null and capacity > 0); returns the length of the whole text, 0
 * when no settings write failed since the last call. A call forgets what it returns. The
 * exports that write settings (the presets, the dirty marks, "Last Bank Loaded") have no
 * result of their own that could tell. */
SORCOM_API size_t SorcomTakeSettingsFailure(char* buffer, size_t capacity);
/* ---- Virtual MIDI devices and emulated synths ---- */

/* Empties the device set (no devices, no synths). Returns 0, or -1 once the synth scan
 * has run (the device set is then fixed). */
SORCOM_API int SorcomVirtualClearDevices(void);
/* Adds an emulated synth; returns its id (0, 1, ...) or -1. */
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

/* Emulated synth settings. Each returns 0, or -1 for an unknown synth. */
SORCOM_API int SorcomEmuSetVersion(int synth, const uint8_t version[6]);
SORCOM_API int SorcomEmuSetConfiguration(int synth, uint32_t first, uint32_t second);
SORCOM_API int SorcomEmuSetMemorySizes(int synth, uint32_t patch_bytes, uint32_t sample_bytes);
SORCOM_API int SorcomEmuSetReplyDelay(int synth, uint32_t milliseconds);
#define SORCOM_EMU_FAULT_NONE 0
#define SORCOM_EMU_FAULT_SILENT 1
#define SORCOM_EMU_FAULT_REFUSE_PUTS 2
#define SORCOM_EMU_FAULT_SHORT_REPLY 3
#define SORCOM_EMU_FAULT_GARBLED_REPLY 4
SORCOM_API int SorcomEmuSetFault(int synth, int fault);
/* Stores an item record in the synth's RAM (rom = 0) or ROM (rom != 0). */
SORCOM_API int SorcomEmuPutItem(int synth, const uint8_t* record, size_t size, int rom);
/* Puts the default bank (the items that ROM.SBF describes) into the synth's ROM. The
 * synth of the default device set holds it from the start; synths a host adds hold
 * nothing until this is called. */
SORCOM_API int SorcomEmuLoadDefaultRom(int synth);
/* Empties the synth's RAM (its items, aliases and sample memory), as the clear-memory
 * message does on any model; ROM stays. */
SORCOM_API int SorcomEmuClearMemory(int synth);
/* The master volume byte as the driver sees it. */
SORCOM_API int SorcomEmuGetMasterVolume(int synth);

/* The log of the messages the synth received, in order: the latest 16384 of them, within
 * 4 MiB (older ones make room). Each entry is written as a port byte (1 main, 2
 * daughterboard), a kind byte (0 short, 1 SysEx), a 32-bit little-endian length, then the
 * message bytes; a message longer than 256 KiB (a long sample download) keeps its start
 * and its last 17 bytes. Returns the bytes the whole log needs; writes at most `capacity`
 * bytes (entries that do not fit whole are left out). */
SORCOM_API size_t SorcomEmuGetLog(int synth, uint8_t* buffer, size_t capacity);
SORCOM_API int SorcomEmuClearLog(int synth);

/* ---- Emulated synths: protocol checks, faults, sample memory, state files ---- */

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
/* Feeds bytes to the synth's main (SORCOM_VPORT_MAIN) or daughterboard port as one
 * transmission, as if a sender on that port had made it (a SYX file played back, say);
 * replies go to its inputs. 0 when the synth took it, 1 when it refused it, -1 for an
 * unknown synth or port. */
SORCOM_API int SorcomEmuReceive(int synth, int port, const uint8_t* data, size_t size);

/* Faults for one exchange or a few; each returns 0, or -1 for an unknown synth or a bad
 * argument. The next query (command 1) or get (command 2) of that kind and number is
 * answered as `fault` says (SORCOM_EMU_FAULT_SILENT, _SHORT_REPLY or _GARBLED_REPLY), and
 * only that one. */
SORCOM_API int SorcomEmuFailNextExchange(int synth, int command, int kind, int number, int fault);
/* Refuses the next `count` put-item and put-alias messages (count < 0: all of them; 0
 * stops refusing) of `kind` (1 keymap, 2 sample header, 3 program, 5 alias; 0 any). */
SORCOM_API int SorcomEmuRefusePuts(int synth, int count, int kind);
/* Sets the memory sizes so that exactly this much patch and sample memory is free now. */
SORCOM_API int SorcomEmuSetFreeMemory(int synth, uint32_t free_patch, uint32_t free_sample);
/* Once the next query of this kind and number has been answered, the item changes: the
 * record (an item record of that kind and number) replaces it, or with a null record the
 * RAM item is deleted. */
SORCOM_API int SorcomEmuChangeAfterQuery(int synth, int kind, int number, const uint8_t* record,
                                         size_t size);
/* The next download stream is refused from its header on, or cut (every transmission
 * after the first `after_bytes` raw bytes refused); the stream is discarded. */
SORCOM_API int SorcomEmuRefuseNextDownload(int synth);
SORCOM_API int SorcomEmuCutNextDownload(int synth, uint32_t after_bytes);

/* The bytes a complete download left in sample memory under a sample-header number:
 * writes at most `capacity` of them and returns their count; -1 for an unknown synth or
 * when the synth holds no sample under that number. */
SORCOM_API int64_t SorcomEmuGetSampleData(int synth, uint16_t number, uint8_t* buffer,
                                          size_t capacity);

/* Wire pacing of the virtual devices (off at start): with it on, a transmission of n
 * bytes takes n * 320 microseconds (31,250 baud) before the synth sees it, and a reply of
 * m bytes takes m * 320 microseconds more to arrive, one reply after the other. */
SORCOM_API void SorcomVirtualSetWirePacing(int on);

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

/* ---- MIDI backend and input played into a virtual device ---- */

/* Chooses the MIDI backend: "virtual" (the built-in devices above, the default), "alsa"
 * (raw MIDI ports of the sound cards, and byte-stream paths named in the port-name
 * mapping) or "jack" (the MIDI ports of other JACK clients). Without this call the
 * environment variable SORCOM_MIDI chooses, else "virtual". Returns 0, or -1 once the
 * backend has started (at the first synth scan, or an earlier use of a MIDI device). An
 * unknown name, or a backend whose system is not running, leaves no MIDI devices and is
 * reported through the message box handler at the scan. The virtual-device and emulated
 * synth calls above return -1 while another backend is chosen. */
SORCOM_API int SorcomSelectMidiBackend(const char* name);
/* Plays MIDI bytes into virtual input device `device` as a keyboard on that port would:
 * channel messages (running status allowed), real-time bytes and SysEx messages, parsed
 * as a real port's byte stream is. Returns 0 once the input's handler has seen them (they
 * are lost while the input is not open and started, as on a real port), or -1 for an
 * unknown device or while another backend is in use. */
SORCOM_API int SorcomVirtualPlayInput(uint16_t device, const uint8_t* bytes, size_t size);
/* The MIDI devices of the backend in use (starting it, as the synth scan does): the number
 * of output devices (`output` nonzero) or input devices, and the capability record of
 * device `device` of that kind in `caps` (SORCOM_MIDI_OUT_CAPS_SIZE bytes; its product
 * name at offset 6), zeroed when there is no such device. -1 for a null buffer. */
SORCOM_API int SorcomGetMidiDeviceCaps(int output, uint16_t device, uint8_t* caps);
/* The name of the MIDI backend chosen ("virtual", "alsa", "jack"), NUL-terminated in a
 * buffer of 32 bytes. Returns 0, or -1 for a null buffer. */
SORCOM_API int SorcomGetMidiBackendName(char* buffer);
/* How many exchanges with synths that this thread's calls made went unanswered: no reply
 * within the synth's timeout, bytes that could not be delivered, or ports that would not
 * open. The reports answer zeros for a synth that did not answer; a caller that compares
 * this count before and after its calls tells the two apart. Through the service it counts
 * the calls of this connection only. -1 when the library cannot be reached. */
SORCOM_API int64_t SorcomGetUnansweredExchanges(void);

/* ---- The service that holds the library state ----
 *
 * The library state lives in sorcomd, one service per user and identity: the emulated
 * memory file ($SORCOM_STATE), the MIDI backend ($SORCOM_MIDI), wire pacing ($SORCOM_PACE
 * "1") and the settings directory ($SORCOM_WINDIR), taken from a program's environment
 * when it first calls the library. $SORCOM_SERVICE=off keeps the state in the program
 * instead (and then $SORCOM_STATE, when set, makes the program keep it as the service
 * would). */
typedef struct SorcomServiceInfo {
  int32_t running;    /* 1: a service of this program's identity runs; 0: none runs;
                         -1: the state is in this process ($SORCOM_SERVICE=off) */
  int32_t programs;   /* programs connected to it (1 for this process when off) */
  int64_t pid;        /* its process (this process when off) */
  int64_t uptime_ms;  /* how long it has run (0 when off) */
  int32_t pacing;     /* the virtual devices at MIDI wire speed now */
  int32_t state_kept; /* 1: the emulated memory is kept in `state` after each change */
  int32_t activated;  /* 1: a socket unit started it */
  int32_t reserved;
  char socket[512];    /* where it listens ("" when off) */
  char backend[32];    /* its MIDI backend */
  char state[1024];    /* its emulated memory file ("" when none is kept) */
  char settings[1024]; /* its settings directory */
  char problem[512];   /* why its state is not kept, or why this program could not reach
                          its service ("" when neither) */
} SorcomServiceInfo;

/* Fills `info` without starting a service. 0, or -1 for a null pointer. */
SORCOM_API int SorcomGetServiceInfo(SorcomServiceInfo* info);
/* Ends the service of this program's identity (its running calls are halted and have a
 * few seconds to end) and waits until it is gone. Programs using it start a new one at
 * their next call. 0 once none runs (also when none ran or the state is in this
 * process); -1 when it did not end. */
SORCOM_API int SorcomStopService(void);
/* Empties emulated synth 0's memory, both banks and the kept banks of the state, so
 * that it starts over. 0; the number of other programs when others use the state (then
 * nothing changes); -1 when no state is kept. */
SORCOM_API int SorcomStartFresh(void);

#ifdef __cplusplus
}
#endif

#endif /* SORCOM_HOST_H */
