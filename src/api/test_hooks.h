/*
 * The hooks of this repository's tests into the emulated synths and the virtual devices:
 * faults aimed at one exchange or a few, items put straight into a synth's memory,
 * transmissions fed to a synth as another sender's and input played into a virtual
 * device. Not installed, and not exported by libsorcom.so: the tests link them from the
 * static library sorcom_test_hooks (in process, and through the service as every other
 * call), and their programs that need a library of their own load libsorcom_testing.so,
 * the library with these hooks exported beside its own functions.
 *
 * Like sorcom/emulator.h's functions, each returns -1 while another MIDI backend is in
 * use, and each takes the library lock.
 */
#ifndef SORCOM_API_TEST_HOOKS_H
#define SORCOM_API_TEST_HOOKS_H

#include <stddef.h>
#include <stdint.h>

#include "sorcom/emulator.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How an emulated synth answers (SorcomEmuSetFault) or answers one exchange
 * (SorcomEmuFailNextExchange). */
#define SORCOM_EMU_FAULT_NONE 0
#define SORCOM_EMU_FAULT_SILENT 1
#define SORCOM_EMU_FAULT_REFUSE_PUTS 2
#define SORCOM_EMU_FAULT_SHORT_REPLY 3
#define SORCOM_EMU_FAULT_GARBLED_REPLY 4
/* From now on. 0, or -1 for an unknown synth or fault. */
SORCOM_API int SorcomEmuSetFault(int synth, int fault);

/* Stores an item record in the synth's RAM (rom = 0) or ROM (rom != 0). 0, or -1 for an
 * unknown synth or an empty record. */
SORCOM_API int SorcomEmuPutItem(int synth, const uint8_t* record, size_t size, int rom);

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

/* Plays MIDI bytes into virtual input device `device` as a keyboard on that port would:
 * channel messages (running status allowed), real-time bytes and SysEx messages, parsed
 * as a real port's byte stream is. Returns 0 once the input's handler has seen them (they
 * are lost while the input is not open and started, as on a real port), or -1 for an
 * unknown device or while another backend is in use. */
SORCOM_API int SorcomVirtualPlayInput(uint16_t device, const uint8_t* bytes, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* SORCOM_API_TEST_HOOKS_H */
