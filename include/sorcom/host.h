/*
 * SORCOM host interface: what a client on Linux provides or controls in place of the
 * windowing system, the dialogs and the sound card of the original platform, and the
 * service that holds the library state.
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
 *  - The MIDI backend: by default the library sees virtual MIDI devices wired to an
 *    emulated synth, which sorcom/emulator.h sets up and looks into.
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

/* ---- The MIDI backend ---- */

/* Chooses the MIDI backend: "virtual" (the built-in virtual devices and their emulated
 * synths, sorcom/emulator.h; the default), "alsa" (raw MIDI ports of the sound cards, and
 * byte-stream paths named in the port-name mapping) or "jack" (the MIDI ports of other
 * JACK clients). Without this call the environment variable SORCOM_MIDI chooses, else
 * "virtual". Returns 0, or -1 once the backend has started (at the first synth scan, or
 * an earlier use of a MIDI device). An unknown name, or a backend whose system is not
 * running, leaves no MIDI devices and is reported through the message box handler at the
 * scan. The functions of sorcom/emulator.h return -1 while another backend is chosen. */
SORCOM_API int SorcomSelectMidiBackend(const char* name);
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
