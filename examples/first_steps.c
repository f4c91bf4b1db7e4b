/*
 * first_steps: a small SORCOM client in C. It finds the synths, shows the first one's
 * free memory, checks a WAV file and loads it as a playable program (sample header,
 * keymap and program in one call), showing the library's status and progress
 * notifications as it goes, then lists the programs of the synth bank and reads back
 * what the bank knows of the new sample.
 *
 *   first_steps [FILE.wav [PROGRAM]]      (default: pluck-a4.wav, program 0)
 *
 * Build:  cc first_steps.c $(pkg-config --cflags --libs sorcom)
 *    or:  find_package(sorcom) and target_link_libraries(... sorcom::sorcom)
 */
#include <sorcom/sorcom.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static uint16_t status_msg, progress_msg;

/* The owner window's callback: the library sends its notifications here, on the thread
 * that is running the library call. The status text is valid only during the call. */
static intptr_t on_message(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam,
                           void* user) {
  (void)window;
  (void)user;
  if (message == status_msg && lparam != 0) {
    printf("status: %s\n", (const char*)lparam);
  } else if (message == progress_msg && (int16_t)wparam >= 0) {
    printf("progress: %d%%\n", (int)(int16_t)wparam);
  }
  return 0;
}

int main(int argc, char** argv) {
  const char* wav = argc > 1 ? argv[1] : "pluck-a4.wav";
  const int16_t program = (int16_t)(argc > 2 ? atoi(argv[2]) : 0);

  /* Learn the notification numbers by name and make an owner window to receive them. */
  status_msg = SorcomRegisterWindowMessage("Sorcom Status Message");
  progress_msg = SorcomRegisterWindowMessage("Sorcom Progress Message");
  const uint16_t window = SorcomCreateWindow(on_message, NULL);
  SORCOMSETOWNER(1, window);

  /* The first count runs the synth scan. */
  const unsigned count = SORCOMGETSORVELLOSYNTHCOUNT();
  printf("synths: %u\n", count);
  for (unsigned i = 0; i < count; ++i) {
    char name[17] = {0};
    SORCOMGETSYNTHNAME((int16_t)i, name);
    printf("synth %u: %s\n", i, name);
  }
  if (count == 0) return 1;
  const int16_t synth = 0;

  uint32_t free_patch = 0, free_sample = 0;
  SORCOMREPORTFREEMEMORY(synth, &free_patch, &free_sample);
  printf("free memory: %lu patch bytes, %lu sample bytes\n", (unsigned long)free_patch,
         (unsigned long)free_sample);

  /* Check the file first: the reason says why it cannot be downloaded. */
  int16_t reason = 0;
  if (!SORCOMISSAMPLEDOWNLOADABLE(synth, wav, &reason)) {
    fprintf(stderr, "%s cannot be downloaded (reason %d)\n", wav, reason);
    return 1;
  }
  /* Load it as program `program` with root key 69 (A4), without its loop. The numbers
   * used come back with the first channel's in the low 16 bits. */
  uint32_t samples = 0, keymaps = 0;
  const int16_t result = SORCOMLOADSAMPLEFILE(synth, wav, 69, 0, 0, program, &samples, &keymaps);
  if (result != SORCOM_OK) {
    fprintf(stderr, "loading failed: %s (result %d)\n", SorcomResultText(result), result);
    return 1;
  }
  const int16_t number = (int16_t)(samples & 0xFFFF);
  printf("program %d: keymap %lu, sample header %d\n", program, (unsigned long)(keymaps & 0xFFFF),
         number);

  /* The synth bank's programs: size the buffer from the count, 18 bytes an entry (item
   * number, then a 16-byte name that need not end in a NUL). */
  const int16_t programs = SORCOMGETNUMBEROFPROGRAMSINSYNTH(synth);
  uint8_t* names = malloc(programs > 0 ? (size_t)programs * 18 : 1);
  if (names == NULL) return 1;
  const int16_t entries = SORCOMGETPROGRAMNAMESANDIDSINSYNTH(synth, names);
  printf("programs in the synth bank: %d\n", entries);
  for (int16_t e = 0; e < entries; ++e) {
    const uint8_t* entry = names + 18 * e;
    if (entry[0] + 256 * entry[1] == program) {
      printf("program %u: %.16s\n", (unsigned)(entry[0] + 256 * entry[1]), (const char*)entry + 2);
    }
  }
  free(names);

  char file[260] = {0};
  SORCOMGETSAMPLEFILENAMEINSYNTH(synth, number, file, (int16_t)sizeof file);
  printf("sample %d: %s, %lu Hz, %u bits\n", number, file,
         (unsigned long)SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(synth, number),
         (unsigned)SORCOMGETRESOLUTIONOFSAMPLEINSYNTH(synth, number));

  SORCOMSETOWNER(1, 0);
  SorcomDestroyWindow(window);
  return 0;
}
