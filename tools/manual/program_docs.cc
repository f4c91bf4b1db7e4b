// The descriptions of sorcomd and sorcom-synth: their help texts and manual pages.
#include "program_doc.h"

namespace sorcom_manual {

const ProgramDoc& SorcomdDoc() {
  static const ProgramDoc doc{
      "sorcomd",
      "the per-user service that holds the one SORCOM library state of every program",
      {"[--socket PATH] [--linger-ms N] [--max-connections N] [--ready-fd FD]"},
      {"sorcomd holds the library state that every program of the user shares: the synths, the "
       "synth banks and the scratch bank, the owner table, the busy and halt flags, and the memory "
       "of the emulated synths. libsorcom.so forwards every call of a program to it, so a control "
       "panel and an editor running at the same time see the same synths and banks.",
       "Programs start it on demand from the library's directory (PREFIX/libexec/sorcom when "
       "installed) when none answers at their socket, or the systemd user unit sorcomd.socket "
       "starts it on its socket (LISTEN_FDS); it ends by itself a while after its last program "
       "left (30 minutes by default). It takes connections of its own user only, and writes its "
       "process id into the lock file beside its socket. It loads the emulated synths' memory "
       "when it starts and saves it after each change. What shapes the state it serves (the "
       "emulated memory file SORCOM_STATE, the MIDI backend, the wire pacing SORCOM_PACE, the "
       "settings directory) is fixed when it starts and is its identity: without --socket it "
       "listens at its identity's socket beside the per-user one, and a program with other "
       "options never reaches it. sorcom service status, stop and restart control it."},
      {{"--socket", "PATH",
        "the socket to listen at (default: $XDG_RUNTIME_DIR/sorcom/sorcomd.socket, or "
        "/tmp/sorcom-UID/sorcomd.socket when $XDG_RUNTIME_DIR is not an absolute path); its "
        "directory is created private to the user, and one that is not is refused"},
       {"--linger-ms", "N",
        "how long to stay once no program is connected, in milliseconds (default 1800000, 30 "
        "minutes, or $SORCOMD_LINGER_MS)"},
       {"--max-connections", "N",
        "how many connections to take at once (default 512, or $SORCOMD_MAX_CONNECTIONS); the "
        "next one is refused with the reason"},
       {"--ready-fd", "FD", "a descriptor that gets one byte once the socket listens"},
       {"--help", "", "show this help"}},
      {{"SORCOMD_LINGER_MS", "", "the default of --linger-ms"},
       {"SORCOMD_MAX_CONNECTIONS", "", "the default of --max-connections"},
       {"SORCOM_STATE", "", "the emulated synths' memory file the service keeps"},
       {"SORCOM_PACE", "", "1: the emulated synths' ports at MIDI wire speed"},
       {"XDG_RUNTIME_DIR", "", "the directory of the default socket"},
       {"SORCOM_WINDIR", "",
        "the directory of sorcom.ini (else $XDG_CONFIG_HOME/sorcom, else ~/.config/sorcom)"},
       {"SORCOM_MODULE_DIR", "",
        "the library's own directory, where the default bank ROM.SBF and sorcom-midi.ini are"},
       {"SORCOM_MIDI", "",
        "the MIDI backend: virtual (the default, emulated synths), alsa or jack"},
       {"SORCOM_MIDI_MAP", "", "the port-name mapping file of the real MIDI backends"}},
      {{"SOCKET.lock", "", "beside the socket: the service's process id, and its lock"},
       {"sorcom.ini", "", "the library's settings, shared with the other program of the card"}},
      "0 when it ended after its last program left, or found another service holding its "
      "socket; 1 when it could not listen at its socket; 2 for a usage error.",
      {"sorcom(1)", "sorcom-synth(1)"}};
  return doc;
}

const ProgramDoc& SorcomSynthDoc() {
  static const ProgramDoc doc{
      "sorcom-synth",
      "the emulated synth of the SORCOM library on real MIDI ports",
      {"(--jack[=CLIENT] | --pty | --raw-in PATH --raw-out PATH [--raw-daughter PATH]) "
       "[OPTIONS]"},
      {"sorcom-synth answers as the emulated synth of the library does, on real ports: the MIDI "
       "ports of a JACK client, pseudo-terminals, or a pair of byte-stream paths (FIFOs, "
       "terminals) that stand in for a raw MIDI device. With it the library runs end to end "
       "through its JACK or ALSA backend without a sound card.",
       "On standard output it names its ports, one a line (\"main ...\", \"daughter ...\", "
       "\"replies ...\"), then \"ready\"; after each log request (SIGUSR1) it writes the traffic "
       "log and then \"log N\" with the number of messages. SIGINT and SIGTERM end it."},
      {{"--jack[=CLIENT]", "",
        "JACK ports of client CLIENT (default sorcom-synth); a JACK server must be running"},
       {"--pty", "", "make pseudo-terminals for the main and daughterboard ports"},
       {"--raw-in, --raw-out, --raw-daughter", "PATH",
        "byte-stream paths for the main input and output and the daughterboard output"},
       {"--port", "N", "the port number in the port names (default 1)"},
       {"--synth-version", "HEX", "the six version bytes, as 12 hex digits (default 010100000000)"},
       {"--configuration", "A,B", "the two configuration words"},
       {"--memory", "PATCH,SAMPLE", "total patch and sample memory in bytes"},
       {"--reply-delay", "MS", "delay before each reply, in milliseconds"},
       {"--fault", "NAME", "none, silent, refuse-puts, short-reply or garbled-reply"},
       {"--pace", "", "take MIDI wire time (320 us a byte) for what arrives and replies"},
       {"--jack-limits", "EVENT[,PERIOD]",
        "JACK replies: at most EVENT bytes an event and PERIOD bytes a period (0: no cap), as a "
        "link between servers needs"},
       {"--drop-events-over", "N",
        "JACK: drop arriving events larger than N bytes without a word, as a link without room "
        "for them does"},
       {"--map", "FILE",
        "write a port-name mapping there that makes the ports the library's raw MIDI devices "
        "(with --pty)"},
       {"--log", "FILE",
        "write the traffic log there (\"-\": standard output) on SIGUSR1 and at exit"},
       {"--help", "", "show this help"}},
      {},
      {},
      "0 when it was ended by a signal; 1 when its ports could not be made; 2 for a usage error.",
      {"sorcom(1)", "sorcomd(1)", "jackd(1)"}};
  return doc;
}

}  // namespace sorcom_manual
